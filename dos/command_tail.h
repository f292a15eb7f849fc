// How a DOS program sees its command tail, shared by every host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace prjgen::dos {

// Splits a command tail into arguments at spaces and tabs; double quotes
// group words (spaces inside them do not split) and are removed.
std::vector<std::string> split_tail(std::string_view tail);

// The completion word of a program that ended: the exit code in the low 8
// bits, the way it ended in the next 8.
constexpr int ended_normally = 0;
constexpr int ended_by_ctrl_c = 1;
constexpr int ended_otherwise = 2;
inline int completion_word(int how, int code) { return (how << 8) | (code & 0xff); }

}  // namespace prjgen::dos
