// ASCII case folding of single bytes: only A-Z and a-z change, never through
// the locale, so bytes above 127 stay as they are on every host.
#pragma once

namespace prjgen::dos {

inline char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace prjgen::dos
