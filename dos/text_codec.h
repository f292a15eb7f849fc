// DOS text translation, shared by every host.
#pragma once

#include <string>
#include <string_view>

namespace prjgen::dos {

// Appends text to out with a carriage return put before every line feed.
void append_dos_text(std::string& out, std::string_view text);

// Turns raw file bytes into text in place: every carriage return dropped,
// everything from the first Ctrl-Z (code 26) on cut off.
void decode_dos_text(std::string& bytes);

}  // namespace prjgen::dos
