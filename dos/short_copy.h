// Copying a few bytes. The conversion copies names of ten or so bytes
// hundreds of thousands of times. Compilers turn a copy whose length they can
// bound (a name's is below 80) into a string instruction that takes longer to
// start than these few bytes take to move; two overlapping word moves do not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace prjgen::dos {

namespace short_copy_detail {
template <typename Word>
inline void move_word(char* d, const char* s) {
    Word w;
    std::memcpy(&w, s, sizeof w);
    std::memcpy(d, &w, sizeof w);
}
}  // namespace short_copy_detail

// Copies n bytes from s to d; the ranges do not overlap.
inline void copy_short(char* d, const char* s, std::size_t n) {
    using short_copy_detail::move_word;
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

}  // namespace prjgen::dos
