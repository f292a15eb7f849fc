#include "dos/text_codec.h"

#include <algorithm>
#include <cstring>

namespace prjgen::dos {

void append_dos_text(std::string& out, std::string_view text) {
    // Copy the runs between line feeds in bulk rather than byte by byte.
    while (!text.empty()) {
        const void* lf = std::memchr(text.data(), '\n', text.size());
        if (!lf) {
            out.append(text);
            return;
        }
        std::size_t n = static_cast<const char*>(lf) - text.data();
        out.append(text.data(), n);
        out.append("\r\n", 2);
        text.remove_prefix(n + 1);
    }
}

void decode_dos_text(std::string& bytes) {
    if (auto eof = bytes.find('\x1a'); eof != std::string::npos) bytes.resize(eof);
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
}

}  // namespace prjgen::dos
