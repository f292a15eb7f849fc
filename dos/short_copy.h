// The copy of put's fast path (dos.h), not a service of its own. The writers
// put a few bytes at a time, hundreds of thousands of times: a library call or
// a string instruction takes longer to start than these few bytes take to
// move; two overlapping word moves do not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace prjgen::dos::detail {

template <typename Word>
inline void move_word(char* d, const char* s) {
    Word w;
    std::memcpy(&w, s, sizeof w);
    std::memcpy(d, &w, sizeof w);
}

// Copies n bytes from s to d; the ranges do not overlap.
inline void copy_short(char* d, const char* s, std::size_t n) {
    if (n > 64) {
        std::memcpy(d, s, n);
    } else if (n >= 16) {
        for (std::size_t k = 0; k + 16 < n; k += 16) {
            move_word<std::uint64_t>(d + k, s + k);
            move_word<std::uint64_t>(d + k + 8, s + k + 8);
        }
        move_word<std::uint64_t>(d + n - 16, s + n - 16);
        move_word<std::uint64_t>(d + n - 8, s + n - 8);
    } else if (n >= 8) {
        move_word<std::uint64_t>(d, s);
        move_word<std::uint64_t>(d + n - 8, s + n - 8);
    } else if (n >= 4) {
        move_word<std::uint32_t>(d, s);
        move_word<std::uint32_t>(d + n - 4, s + n - 4);
    } else if (n >= 2) {
        move_word<std::uint16_t>(d, s);
        move_word<std::uint16_t>(d + n - 2, s + n - 2);
    } else if (n == 1) {
        *d = *s;
    }
}

}  // namespace prjgen::dos::detail
