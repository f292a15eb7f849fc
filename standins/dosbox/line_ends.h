// DOS output turned into host text as it arrives, piece by piece.
#pragma once

#include <string>
#include <string_view>

namespace prjgen::dosbox {

// A carriage return at the end of a piece waits for the next one, which
// tells whether a line feed follows it.
struct line_end_state {
    bool held_cr = false;
};

// The piece with each CR LF made a line feed, as the console expects it (on
// Windows the console puts the CR back). Other bytes are passed on as they are.
std::string host_lines(line_end_state& state, std::string_view piece);
// What is held back once no more pieces come.
std::string host_lines_end(line_end_state& state);

}  // namespace prjgen::dosbox
