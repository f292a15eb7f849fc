#include "dos/text_codec.h"

#include <cstring>

namespace prjgen::dos {

void append_dos_text(std::string& out, std::string_view text) {
    // Room for the worst case, every byte a line feed, then the runs between
    // line feeds copied in bulk and the string cut to what was written.
    std::size_t start = out.size();
    out.resize(start + 2 * text.size());
    char* p = &out[start];
    const char* s = text.data();
    const char* end = s + text.size();
    while (s < end) {
        const char* lf = static_cast<const char*>(std::memchr(s, '\n', static_cast<std::size_t>(end - s)));
        const char* stop = lf ? lf : end;
        std::memcpy(p, s, static_cast<std::size_t>(stop - s));
        p += stop - s;
        if (!lf) break;
        *p++ = '\r';
        *p++ = '\n';
        s = lf + 1;
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

void decode_dos_text(std::string& bytes) {
    if (const void* eof = std::memchr(bytes.data(), '\x1a', bytes.size()))
        bytes.resize(static_cast<std::size_t>(static_cast<const char*>(eof) - bytes.data()));
    // Close up the gaps left by the carriage returns, one run at a time.
    char* begin = &bytes[0];
    char* end = begin + bytes.size();
    char* w = static_cast<char*>(std::memchr(begin, '\r', bytes.size()));
    if (!w) return;
    for (const char* r = w; r < end;) {
        if (*r == '\r') {
            ++r;
            continue;
        }
        const char* cr = static_cast<const char*>(std::memchr(r, '\r', static_cast<std::size_t>(end - r)));
        const char* stop = cr ? cr : end;
        std::memmove(w, r, static_cast<std::size_t>(stop - r));
        w += stop - r;
        r = stop;
    }
    bytes.resize(static_cast<std::size_t>(w - begin));
}

}  // namespace prjgen::dos
