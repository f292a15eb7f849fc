// DOS text, the same on every host: the CR LF and Ctrl-Z translation, and
// buffered output that reaches the file in large blocks.
#include <cstdint>
#include <cstring>

#include "dos/host.h"

namespace prjgen::dos {

void append_dos_text(std::string& out, std::string_view text) {
    // Room for the worst case, every byte a line feed; the string is cut to
    // what was written at the end.
    std::size_t start = out.size();
    out.resize(start + 2 * text.size());
    char* p = &out[start];
    const char* s = text.data();
    const char* end = s + text.size();
    // Eight bytes at a time: a word without a line feed is copied whole.
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u, lfs = ones * '\n';
    while (end - s >= 8) {
        std::uint64_t w;
        std::memcpy(&w, s, 8);
        std::uint64_t x = w ^ lfs;  // a zero byte where there is a line feed
        if (((x - ones) & ~x & highs) == 0) {
            std::memcpy(p, &w, 8);
            p += 8;
            s += 8;
            continue;
        }
        for (char c = *s++; c != '\n'; c = *s++) *p++ = c;
        *p++ = '\r';
        *p++ = '\n';
    }
    for (; s < end; ++s) {
        if (*s == '\n') *p++ = '\r';
        *p++ = *s;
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

void flush(text_out& file) {
    if (!file.buffer.empty() && !file.failed && !write_block(file.handle, file.buffer.data(), file.buffer.size()))
        file.failed = true;
    file.buffer.clear();
}

void write(text_out& file, std::string_view text) {
    append_dos_text(file.buffer, text);
    if (file.buffer.size() >= (1u << 16)) flush(file);
}

}  // namespace prjgen::dos
