/*
 * Gathers text in blocks of 65536 bytes and passes a block on when the next text does not fit.
 */
#include "convert/text_sink.h"

namespace prjgen {

constexpr std::size_t block = 1 << 16;

void put_rest(text_sink& sink, std::string_view text) {
    if (!sink.file) {
        sink.text.append(text);
        return;
    }
    // Earlier text must go out first, as a text larger than a block is written directly, past the
    // buffer.
    flush(sink);
    if (sink.text.size() != block) sink.text.assign(block, '\0');
    if (text.size() > block) {
        dos::write(*sink.file, text);
        return;
    }
    std::char_traits<char>::copy(&sink.text[0], text.data(), text.size());
    sink.used = text.size();
}

void flush(text_sink& sink) {
    if (!sink.file) return;
    if (sink.used > 0) dos::write(*sink.file, std::string_view(sink.text.data(), sink.used));
    sink.used = 0;
}

}  // namespace prjgen
