// Whole numbers written as decimal digits, as the configuration, DONE.TXT and
// the keeper's answers write them.
#pragma once

#include <charconv>
#include <string_view>
#include <system_error>

namespace prjgen::dosbox {

// The value of text when it is decimal digits only (no sign, no blank, no
// other character) and fits an int; false otherwise.
inline bool parse_digits(std::string_view text, int& value) {
    if (text.empty() || text[0] == '-') return false;  // from_chars takes a minus sign
    const char* end = text.data() + text.size();
    int n = 0;
    const auto [stop, error] = std::from_chars(text.data(), end, n);
    if (error != std::errc() || stop != end) return false;
    value = n;
    return true;
}

}  // namespace prjgen::dosbox
