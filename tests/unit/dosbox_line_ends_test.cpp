// DOS MAKE's output passed on with the host's line ends, piece by piece.
#include "standins/dosbox/line_ends.h"

#include <gtest/gtest.h>

namespace prjgen::dosbox {
namespace {

TEST(line_ends, cr_lf_becomes_a_line_feed_wherever_the_pieces_break) {
    struct row {
        std::vector<std::string> pieces;
        std::string text;
    } rows[] = {
        {{"a\r\nb\r\n"}, "a\nb\n"},
        {{"a\r", "\nb"}, "a\nb"},
        {{"a\r", "", "\n"}, "a\n"},
        {{"a\r", "b"}, "a\rb"},     // a lone CR stays
        {{"a\rb\r\r\n"}, "a\rb\r\n"},
        {{"a\n"}, "a\n"},
        {{"end\r"}, "end\r"},       // held back, then given at the end
        {{"\x1a"}, "\x1a"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.pieces));
        line_end_state state;
        std::string text;
        for (const auto& p : r.pieces) text += host_lines(state, p);
        text += host_lines_end(state);
        EXPECT_EQ(text, r.text);
    }
}

}  // namespace
}  // namespace prjgen::dosbox
