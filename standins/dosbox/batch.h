// The DOS command line that starts DOS MAKE, and text a DOS batch file
// passes on as written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace prjgen::dosbox {

// The DOS command line for make_command followed by the words MAKE.EXE was
// given, one space before each. False, with error naming the word, when a
// word cannot reach DOS MAKE unchanged: it is empty or holds a space, a tab,
// a control character, <, > or |, or the command tail would pass the 126
// characters DOS allows.
bool dos_command_line(const std::string& make_command, const std::vector<std::string>& words, std::string& line,
                      std::string& error);

// text with each % doubled, so that a batch file passes it on as written.
std::string batch_literal(std::string_view text);

}  // namespace prjgen::dosbox
