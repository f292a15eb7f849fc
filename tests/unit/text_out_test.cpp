#include <gtest/gtest.h>

#include <string>

#include "dos/dos.h"
#include "temp_dir.h"

namespace prjgen::dos {
namespace {

TEST(text_out, without_a_file_keeps_everything_as_put) {
    text_out sink;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        put(sink, "line\n");
        put(sink, 'x');
        expected += "line\nx";
    }
    EXPECT_EQ(text_of(sink), expected);
}

using text_out_file = testing_support::temp_dir_test;

// Pieces that end exactly at a block edge, straddle it, or are larger than a
// block reach the file whole and in order, CRLF translated.
TEST_F(text_out_file, passes_everything_on_in_order) {
    const std::size_t block = 1 << 16;
    text_out sink;
    ASSERT_TRUE(open_write(sink, "OUT.TXT"));
    std::string expected;
    auto add = [&](const std::string& s) {
        put(sink, s);
        for (char c : s) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    };
    add(std::string(block - 3, 'a'));
    add("bc\n");  // fills the first block exactly
    add("d");
    add(std::string(block, 'e'));  // straddles the edge
    add(std::string(3 * block + 5, 'f') + "\n");  // larger than a block
    add("");
    for (int i = 0; i < 30000; ++i) add("g\n");
    put(sink, 'h');
    expected += 'h';
    ASSERT_TRUE(close(sink));
    EXPECT_EQ(testing_support::read_file("OUT.TXT"), expected);
}

}  // namespace
}  // namespace prjgen::dos
