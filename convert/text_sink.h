// Where the writers put their text: a buffer that, when it is tied to a file,
// is passed on to it in large blocks. Without a file it simply collects the
// text, which is how the writers are tested.
#pragma once

#include <string>
#include <string_view>

#include "convert/short_copy.h"
#include "dos/dos.h"

namespace prjgen {

struct text_sink {
    // Without a file: all the text put so far. With a file: the block being
    // filled, of which the first `used` bytes hold text not yet passed on.
    std::string text;
    dos::text_out* file = nullptr;
    std::size_t used = 0;
};

// The slow path of put: starts a new block, or appends without a file.
void put_rest(text_sink& sink, std::string_view text);

// The writers put a few bytes at a time, hundreds of thousands of times for a
// large project: the common case, room in the block, is a copy and nothing else.
inline void put(text_sink& sink, std::string_view text) {
    if (sink.file && text.size() <= sink.text.size() - sink.used) {
        copy_short(&sink.text[sink.used], text.data(), text.size());
        sink.used += text.size();
        return;
    }
    put_rest(sink, text);
}

inline void put(text_sink& sink, char c) { put(sink, std::string_view(&c, 1)); }

// Hands what is collected to the file, if there is one.
void flush(text_sink& sink);

}  // namespace prjgen
