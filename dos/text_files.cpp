// DOS text, the same on every host: the CR LF and Ctrl-Z translation, and
// buffered output that reaches the file in large blocks. The commit that puts
// the outputs of a conversion in place together is in commit.cpp.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "dos/host.h"

namespace prjgen::dos {

namespace {

// The translations read eight bytes at a time, a word, and test it for a
// byte with these masks.
constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;

// Copies the text at s to p a word at a time as long as a word holds no
// byte of value byte, and leaves both at the word that holds one, or where
// fewer than eight bytes are left. p may trail s in the same buffer.
inline void copy_words_without(char*& p, const char*& s, const char* end, char byte) {
    const std::uint64_t pattern = ones * static_cast<unsigned char>(byte);
    while (end - s >= 8) {
        std::uint64_t w;
        std::memcpy(&w, s, 8);
        std::uint64_t x = w ^ pattern;  // a zero byte where the byte is
        if (((x - ones) & ~x & highs) != 0) return;
        std::memcpy(p, &w, 8);
        p += 8;
        s += 8;
    }
}

// Writes text to out with a carriage return put before every line feed; out
// has room for twice the text. Returns the bytes written.
std::size_t to_dos_text(char* out, std::string_view text) {
    char* p = out;
    const char* s = text.data();
    const char* end = s + text.size();
    for (copy_words_without(p, s, end, '\n'); end - s >= 8; copy_words_without(p, s, end, '\n')) {
        for (char c = *s++; c != '\n'; c = *s++) *p++ = c;
        *p++ = '\r';
        *p++ = '\n';
    }
    for (; s < end; ++s) {
        if (*s == '\n') *p++ = '\r';
        *p++ = *s;
    }
    return static_cast<std::size_t>(p - out);
}

}  // namespace

void append_dos_text(std::string& out, std::string_view text) {
    // Room for the worst case, every byte a line feed; the string is cut to
    // what was written at the end.
    std::size_t start = out.size();
    out.resize(start + 2 * text.size());
    out.resize(start + to_dos_text(&out[start], text));
}

void decode_dos_text(std::string& bytes) {
    if (const void* eof = std::memchr(bytes.data(), '\x1a', bytes.size()))
        bytes.resize(static_cast<std::size_t>(static_cast<const char*>(eof) - bytes.data()));
    // Close up the gaps left by the carriage returns in one pass from the
    // first, which moves the text towards the front: a word without one is
    // moved whole once it has been read.
    char* begin = &bytes[0];
    char* end = begin + bytes.size();
    char* w = static_cast<char*>(std::memchr(begin, '\r', bytes.size()));
    if (!w) return;
    const char* r = w;
    for (copy_words_without(w, r, end, '\r'); end - r >= 8; copy_words_without(w, r, end, '\r'))
        for (char c = *r++; c != '\r'; c = *r++) *w++ = c;
    for (; r < end; ++r)
        if (*r != '\r') *w++ = *r;
    bytes.resize(static_cast<std::size_t>(w - begin));
}

// With a file the block grows from the first size to this one; a text
// longer than the block goes to the disk without being copied into it first.
constexpr std::size_t first_block_size = 1 << 12, block_size = 1 << 16;

bool write_text(std::intptr_t handle, std::string_view text, std::string& scratch) {
    // The scratch keeps its size from block to block, so that it is cleared
    // only once.
    const std::size_t room = 2 * std::min(text.size(), block_size);
    if (scratch.size() < room) scratch.resize(room);
    for (std::size_t at = 0; at < text.size(); at += block_size) {
        std::size_t n = to_dos_text(scratch.data(), text.substr(at, block_size));
        if (!write_block(handle, scratch.data(), n)) return false;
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

void discard(text_out& file) {
    if (!file.host) return;
    text_out_host& h = *file.host;
    if (h.handle != -1) close_handle(h.handle);
    if (h.in_place != -1) close_handle(h.in_place);
    h.handle = h.in_place = -1;
    remove_hidden(h.temp, h.slot, h.held);
}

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
    // A file's block starts small and doubles with each block written, so
    // that the small outputs of a batch touch little fresh memory.
    const std::size_t size = file.block.size();
    const std::size_t want = size >= block_size ? block_size : std::max(first_block_size, 2 * size);
    if (size != want) file.block.assign(want, '\0');
    if (text.size() > want) {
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
    if (!h.failed) start_write_back(h.handle);
    bool ok = close_handle(h.handle) && !h.failed;
    h.handle = -1;
    return ok;
}

}  // namespace prjgen::dos
