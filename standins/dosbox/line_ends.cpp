/*
 * Drops the CR of each CR LF, even when the pair is split between two pieces, by carrying one flag
 * between calls; host_lines_end must follow the last piece, or a trailing CR is lost.
 */
#include "standins/dosbox/line_ends.h"

namespace prjgen::dosbox {

std::string host_lines(line_end_state& state, std::string_view piece) {
    std::string text;
    if (piece.empty()) return text;
    text.reserve(piece.size() + 1);
    // A CR held from "a\r" comes out before "b" but vanishes before "\n".
    if (state.held_cr && piece[0] != '\n') text += '\r';
    state.held_cr = false;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] != '\r') {
            text += piece[i];
        } else if (i + 1 == piece.size()) {
            state.held_cr = true;
        } else if (piece[i + 1] != '\n') {
            text += '\r';
        }
    }
    return text;
}

std::string host_lines_end(line_end_state& state) {
    bool held = state.held_cr;
    state.held_cr = false;
    return held ? "\r" : "";
}

}  // namespace prjgen::dosbox
