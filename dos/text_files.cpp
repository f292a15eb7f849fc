// DOS text, the same on every host: the CR LF and Ctrl-Z translation, and
// buffered output that reaches the file in large blocks. The commit that puts
// the outputs of a conversion in place together is in commit.cpp.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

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

// With a file the block has this fixed size; a text longer than a block goes
// to the disk without being copied into it first.
constexpr std::size_t block_size = 1 << 16;

bool write_text(std::intptr_t handle, std::string_view text, std::string& scratch) {
    for (std::size_t at = 0; at < text.size(); at += block_size) {
        scratch.clear();
        append_dos_text(scratch, text.substr(at, block_size));
        if (!write_block(handle, scratch.data(), scratch.size())) return false;
    }
    return true;
}

namespace {

// True when the output has a file its blocks are written to as they fill.
bool writes_through(const text_out& file) { return file.host && file.host->handle != -1; }

void write_dos_text(text_out_host& h, std::string_view text) {
    if (!h.failed && !write_text(h.handle, text, h.dos_text)) h.failed = true;
}

}  // namespace

text_out::text_out() = default;

text_out::~text_out() { discard(*this); }

text_out_host& host_of(text_out& file) {
    if (!file.host) file.host = std::make_unique<text_out_host>();
    return *file.host;
}

void flush(text_out& file) {
    if (!writes_through(file)) return;
    if (file.used > 0) write_dos_text(*file.host, std::string_view(file.block.data(), file.used));
    file.used = 0;
}

void put_rest(text_out& file, std::string_view text) {
    if (!writes_through(file)) {
        file.block.resize(std::max(2 * file.block.size(), file.used + text.size()));
        std::memcpy(file.block.data() + file.used, text.data(), text.size());
        file.used += text.size();
        return;
    }
    flush(file);
    if (file.block.size() != block_size) file.block.assign(block_size, '\0');
    if (text.size() > block_size) {
        write_dos_text(*file.host, text);
        return;
    }
    std::memcpy(file.block.data(), text.data(), text.size());
    file.used = text.size();
}

bool close(text_out& file) {
    if (!file.host) return false;  // never opened
    text_out_host& h = *file.host;
    if (h.handle == -1) return h.in_place != -1 && !h.failed;  // in place: written at commit
    flush(file);
    bool ok = close_handle(h.handle) && !h.failed;
    h.handle = -1;
    return ok;
}

}  // namespace prjgen::dos
