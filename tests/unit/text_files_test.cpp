// Text files: the DOS text translation both ways, the output buffer kept in
// memory or written out, and text files on a real temporary directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "dos/dos.h"
#include "dos/host.h"
#include "temp_dir.h"

namespace prjgen::dos {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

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

using text_file_test = testing_support::temp_dir_test;

// Pieces that end exactly at a block edge, straddle it, or are larger than a
// block reach the file whole and in order, CRLF translated.
TEST_F(text_file_test, passes_everything_on_in_order) {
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

TEST(text_codec, append_dos_text) {
    std::string out = "x";
    append_dos_text(out, "a\nb\n\nc");
    EXPECT_EQ(out, "xa\r\nb\r\n\r\nc");
    append_dos_text(out, "");
    append_dos_text(out, "\n");
    EXPECT_EQ(out, "xa\r\nb\r\n\r\nc\r\n");
}

TEST(text_codec, decode_dos_text) {
    struct row {
        std::string bytes, text;
    } rows[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\r\r\n", "ab\n"},
        {"a\nb\x1a\r\nlost\n", "a\nb"},
        {"\x1a", ""},
        {"\r\rab\r", "ab"},
        {"", ""},
        {"no end", "no end"},
        {std::string("nul\0kept\n", 9), std::string("nul\0kept\n", 9)},
    };
    for (row& r : rows) {
        SCOPED_TRACE(r.bytes);
        decode_dos_text(r.bytes);
        EXPECT_EQ(r.bytes, r.text);
    }
}

TEST_F(text_file_test, open_write_creates_under_the_exact_spelling) {
    text_out f;
    ASSERT_TRUE(open_write(f, "Makefile.Mak"));
    put(f, "a\nb\n\nc");
    ASSERT_TRUE(close(f));
    EXPECT_EQ(read_file("Makefile.Mak"), "a\r\nb\r\n\r\nc");
    EXPECT_EQ(fs::directory_iterator(".")->path().filename().string(), "Makefile.Mak");
    EXPECT_FALSE(close(f));  // already closed
}

TEST_F(text_file_test, open_write_empties_an_existing_file_found_case_insensitively) {
    write_file("makefile.mak", "old contents that are longer\r\n");
    text_out f;
    ASSERT_TRUE(open_write(f, "MAKEFILE.MAK"));
    put(f, "new\n");
    ASSERT_TRUE(close(f));
    EXPECT_EQ(read_file("makefile.mak"), "new\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);

    // Opening alone empties it.
    text_out g;
    ASSERT_TRUE(open_write(g, "Makefile.Mak"));
    EXPECT_EQ(read_file("makefile.mak"), "");
}

// Large output goes to the disk in blocks; nothing is lost at a block edge.
TEST_F(text_file_test, long_output_reaches_the_disk_in_full) {
    std::string line(99, 'x');
    line += '\n';
    text_out f;
    ASSERT_TRUE(open_write(f, "big.txt"));
    for (int i = 0; i < 2000; ++i) put(f, line);
    ASSERT_TRUE(close(f));
    std::string expected;
    for (int i = 0; i < 2000; ++i) expected += std::string(99, 'x') + "\r\n";
    EXPECT_EQ(read_file("big.txt"), expected);
}

TEST_F(text_file_test, read_all_drops_carriage_returns_and_stops_at_ctrl_z) {
    write_file("Demo.Prj", "main (defs.h)\r\nutil\r\r\n\x1aignored\r\nmore");
    text_in f;
    ASSERT_TRUE(open_read(f, "DEMO.PRJ"));
    std::string text = "left over";
    ASSERT_TRUE(read_all(f, text));
    EXPECT_EQ(text, "main (defs.h)\nutil\n");
}

TEST_F(text_file_test, read_all_reads_large_files_in_full) {
    std::string bytes;
    for (int i = 0; i < 10000; ++i) bytes += "module" + std::to_string(i) + " (a.h)\r\n";
    write_file("big.prj", bytes);
    text_in f;
    ASSERT_TRUE(open_read(f, "BIG.PRJ"));
    std::string text;
    ASSERT_TRUE(read_all(f, text));
    std::string expected;
    for (int i = 0; i < 10000; ++i) expected += "module" + std::to_string(i) + " (a.h)\n";
    EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace prjgen::dos
