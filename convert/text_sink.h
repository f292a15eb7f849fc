// Where the writers put their text: a buffer that, when it is tied to a file,
// is passed on to it in large blocks. Without a file it simply collects the
// text, which is how the writers are tested.
#pragma once

#include <string>
#include <string_view>

#include "dos/dos.h"

namespace prjgen {

struct text_sink {
    std::string text;
    dos::text_out* file = nullptr;
};

void put(text_sink& sink, std::string_view text);
void put(text_sink& sink, char c);
// Hands what is collected to the file, if there is one.
void flush(text_sink& sink);

}  // namespace prjgen
