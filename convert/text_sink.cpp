#include "convert/text_sink.h"

namespace prjgen {

constexpr std::size_t block = 1 << 16;

void put(text_sink& sink, std::string_view text) {
    sink.text.append(text);
    if (sink.file && sink.text.size() >= block) flush(sink);
}

void put(text_sink& sink, char c) { put(sink, std::string_view(&c, 1)); }

void flush(text_sink& sink) {
    if (!sink.file) return;
    dos::write(*sink.file, sink.text);
    sink.text.clear();
}

}  // namespace prjgen
