// Text files: the DOS text translation both ways, the output buffer kept in
// memory or written out, and text files on a real temporary directory:
// outputs written beside the files they replace and committed together.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "dos/host.h"
#include "temp_dir.h"

namespace prjgen::dos {
namespace {

namespace fs = std::filesystem;
using testing_support::directory_entries;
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
// block reach the file whole and in order, CRLF translated, while the block
// grows from 4 KB to 64 KB and after.
TEST_F(text_file_test, passes_everything_on_in_order) {
    const std::size_t block = 1 << 16;
    text_out sink;
    ASSERT_TRUE(open_write(sink, "OUT.TXT"));
    std::string expected;
    auto add = [&](const std::string& s) {
        put(sink, s);
        for (char c : s) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    };
    add(std::string(4093, 'x'));
    add("yz\n");  // fills the first, smallest block exactly
    for (int i = 0; i < 12000; ++i) add(i % 7 ? "ab" : "cd\n");
    add(std::string(20000, 'w'));  // larger than the block at that point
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
    ASSERT_EQ(commit({&sink}), 1u);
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

// Both translations work on eight bytes at a time: a carriage return or a
// line feed at every place of a word, alone, in pairs and in runs, against
// the byte-by-byte rule.
TEST(text_codec, every_place_in_a_word) {
    const std::string base = "abcdefghijklmnopqrstuvwx";
    for (std::size_t i = 0; i < base.size(); ++i) {
        for (std::size_t run = 1; run <= 3 && i + run <= base.size(); ++run) {
            for (char c : {'\r', '\n'}) {
                std::string bytes = base;
                for (std::size_t k = 0; k < run; ++k) bytes[i + k] = c;
                bytes[(i + 9) % base.size()] = c;
                SCOPED_TRACE(std::to_string(i) + " " + std::to_string(run) + (c == '\r' ? " CR" : " LF"));
                std::string without_cr, with_cr;
                for (char b : bytes) {
                    if (b != '\r') without_cr += b;
                    if (b == '\n') with_cr += '\r';
                    with_cr += b;
                }
                std::string decoded = bytes;
                decode_dos_text(decoded);
                EXPECT_EQ(decoded, without_cr);
                std::string encoded = "x";
                append_dos_text(encoded, bytes);
                EXPECT_EQ(encoded, "x" + with_cr);
            }
        }
    }
}

// A temporary name tells its run: temp_owner reads back the process and the
// host temp_name put in, and takes no other name for one.
TEST(temp_name, tells_its_run) {
    for (std::string_view output : {"MAKEFILE.MAK", "makefile.rsp", "a@b.c", "x"}) {
        std::string name = temp_name(output, 4242, host_tag("build.example.org"), 123456789);
        EXPECT_EQ(name.rfind(".prjgen-" + std::string(output) + ".", 0), 0u) << name;
        std::uint64_t process = 0;
        std::string host;
        ASSERT_TRUE(temp_owner(name, process, host)) << name;
        EXPECT_EQ(process, 4242u);
        EXPECT_EQ(host, "build.example.org");
        EXPECT_NE(temp_name(output, 4242, "h", 123456789), temp_name(output, 4242, "h", 123456789));
    }
    for (const char* other : {".prjgen-MAKEFILE.MAK.9uailnu9",  // an older run's name, without owner
                              ".prjgen-MAKEFILE.MAK.9uailnu9.12@", ".prjgen-MAKEFILE.MAK.9uailnu9.@h",
                              ".prjgen-MAKEFILE.MAK.9uAilnu9.12@h", ".prjgen-MAKEFILE.MAK.9uailnu.12@h",
                              ".prjgen-MAKEFILE.MAK.9uailnu9.1x@h", ".prjgen-.9uailnu9.12@h", "MAKEFILE.MAK.9uailnu9.12@h",
                              ".prjgen-MAKEFILE.MAK.9uailnu9.123456789012345678901@h"}) {
        std::uint64_t process;
        std::string host;
        EXPECT_FALSE(temp_owner(other, process, host)) << other;
    }
    EXPECT_EQ(host_tag("my host/with@odd\\bytes\xe9"), "my_host_with_odd_bytes_");
    EXPECT_EQ(host_tag(""), "host");
    EXPECT_EQ(host_tag(std::string(100, 'h')), std::string(64, 'h'));
}

// What a leftover's name tells: the output it was made for, and whether it
// is a kept link (the old file, kept while its run puts the outputs in place).
TEST(leftover, names_and_kept_links) {
    struct row {
        std::string name, output;
        bool kept;
    } rows[] = {
        {temp_name("MAKEFILE.MAK", 7, "h", 1), "MAKEFILE.MAK", false},
        {temp_name("makefile.rsp~", 7, "h", 2), "makefile.rsp", true},
        {temp_name("a.b~c", 7, "h", 3), "a.b~c", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        leftover l;
        ASSERT_TRUE(leftover_of(r.name, l));
        EXPECT_EQ(l.output, r.output);
        EXPECT_EQ(l.kept, r.kept);
        EXPECT_EQ(l.process, 7u);
        EXPECT_EQ(l.host, "h");
    }
    leftover l;
    EXPECT_FALSE(leftover_of(".prjgen-~.9uailnu9.12@h", l));
    EXPECT_FALSE(leftover_of("MAKEFILE.MAK", l));
}

// Of one ended run's kept links, those whose outputs go back: only when the
// pair is mixed, some outputs still the old files and others not.
TEST(leftover, what_is_put_back) {
    using v = std::vector<std::size_t>;
    EXPECT_EQ(to_put_back({true, false}), v{1});   // the response file renamed, the makefile not
    EXPECT_EQ(to_put_back({false, true}), v{0});
    EXPECT_EQ(to_put_back({true, true}), v{});     // killed before the first rename
    EXPECT_EQ(to_put_back({false, false}), v{});   // after the second
    EXPECT_EQ(to_put_back({false}), v{});          // one output alone is no pair
    EXPECT_EQ(to_put_back({}), v{});
}

TEST_F(text_file_test, new_output_appears_only_at_commit) {
    text_out f;
    ASSERT_TRUE(open_write(f, "Makefile.Mak"));
    put(f, "a\nb\n\nc");
    // Until the commit only the hidden temporary file exists, named after the output.
    std::vector<std::string> before = directory_entries();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].rfind(".prjgen-Makefile.Mak.", 0), 0u) << before[0];
    ASSERT_TRUE(close(f));
    EXPECT_FALSE(close(f));  // already closed
    EXPECT_EQ(commit({&f}), 1u);
    EXPECT_EQ(directory_entries(), std::vector<std::string>{"Makefile.Mak"});  // under the exact spelling
    EXPECT_EQ(read_file("Makefile.Mak"), "a\r\nb\r\n\r\nc");
}

// An existing output, found without regard to case, is replaced under its
// own name at the commit, and not changed before.
TEST_F(text_file_test, replaced_file_keeps_its_name) {
    write_file("makefile.mak", "old contents that are longer\r\n");
    text_out f;
    ASSERT_TRUE(open_write(f, "MAKEFILE.MAK"));
    put(f, "new\n");
    ASSERT_TRUE(close(f));
    EXPECT_EQ(read_file("makefile.mak"), "old contents that are longer\r\n");
    ASSERT_EQ(commit({&f}), 1u);
    EXPECT_EQ(directory_entries(), std::vector<std::string>{"makefile.mak"});
    EXPECT_EQ(read_file("makefile.mak"), "new\r\n");
}

// The file an output replaces can be kept under a backup name, made in the
// commit that replaces it; a backup name already taken (in any case) is
// refused, and nothing changes.
TEST_F(text_file_test, replaced_file_kept_under_a_backup_name) {
    write_file("makefile.mak", "mine\r\n");
    text_out f;
    ASSERT_TRUE(open_write(f, "MAKEFILE.MAK"));
    replaced_file old = replaced_by(f, 64);
    EXPECT_TRUE(old.exists);
    EXPECT_TRUE(old.readable);
    EXPECT_EQ(old.head, "mine\n");
    ASSERT_EQ(keep_replaced_as(f, "MAKEFILE.BAK"), keeping::kept);
    put(f, "new\n");
    ASSERT_TRUE(close(f));
    EXPECT_EQ(directory_entries().size(), 2u);  // the output and its temporary file: no backup before the commit
    ASSERT_EQ(commit({&f}), 1u);
    EXPECT_EQ(read_file("makefile.mak"), "new\r\n");
    EXPECT_EQ(read_file("MAKEFILE.BAK"), "mine\r\n");
    text_out g;
    ASSERT_TRUE(open_write(g, "MAKEFILE.MAK"));
    EXPECT_EQ(keep_replaced_as(g, "makefile.bak"), keeping::backup_exists);
    text_out none;
    ASSERT_TRUE(open_write(none, "makefile.rsp"));
    EXPECT_FALSE(replaced_by(none, 64).exists);
}

// A read-only output (the owner's write bit, the DOS attribute) is refused,
// and says so, even where the process could write it (root).
TEST_F(text_file_test, read_only_output_is_refused) {
    write_file("MAKEFILE.MAK", "old\r\n");
    std::filesystem::permissions("MAKEFILE.MAK", std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    text_out f;
    EXPECT_FALSE(open_write(f, "MAKEFILE.MAK"));
    EXPECT_EQ(f.refused, refusal::read_only);
    std::filesystem::permissions("MAKEFILE.MAK", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    EXPECT_TRUE(open_write(f, "MAKEFILE.MAK"));
    EXPECT_EQ(f.refused, refusal::none);
}

// Whatever is not committed leaves the previous file as it was and no
// temporary file behind.
TEST_F(text_file_test, discarded_outputs_change_nothing) {
    write_file("MAKEFILE.MAK", "old mak\r\n");
    {
        text_out f;
        ASSERT_TRUE(open_write(f, "MAKEFILE.MAK"));
        put(f, std::string(200000, 'x'));  // some of it on the disk already
    }
    {
        text_out f;
        ASSERT_TRUE(open_write(f, "MAKEFILE.MAK"));
        put(f, "closed, not committed\n");
        ASSERT_TRUE(close(f));
        discard(f);
        EXPECT_EQ(commit({&f}), 0u);
    }
    EXPECT_EQ(directory_entries(), std::vector<std::string>{"MAKEFILE.MAK"});
    EXPECT_EQ(read_file("MAKEFILE.MAK"), "old mak\r\n");
}

// Outputs are put in place in the order given; from the first that fails on,
// the rest are discarded and their previous files stay.
TEST_F(text_file_test, commit_stops_at_the_first_failure) {
    write_file("a.rsp", "old a\r\n");
    write_file("b.mak", "old b\r\n");
    write_file("c.mak", "old c\r\n");
    text_out a, b, c;
    for (auto [f, name] : {std::pair{&a, "A.RSP"}, {&b, "B.MAK"}, {&c, "C.MAK"}}) {
        ASSERT_TRUE(open_write(*f, name));
        put(*f, std::string("new ") + name + "\n");
        ASSERT_TRUE(close(*f));
    }
    // b's name becomes a directory before the commit: its rename fails.
    fs::remove("b.mak");
    fs::create_directory("b.mak");
    write_file("b.mak/keep", "");
    EXPECT_EQ(commit({&a, &b, &c}), 1u);
    EXPECT_EQ(read_file("a.rsp"), "new A.RSP\r\n");
    EXPECT_TRUE(fs::is_directory("b.mak"));
    EXPECT_EQ(read_file("c.mak"), "old c\r\n");
    EXPECT_EQ(directory_entries(), (std::vector<std::string>{"a.rsp", "b.mak", "c.mak"}));
}

// Large output goes to the disk in blocks; nothing is lost at a block edge.
TEST_F(text_file_test, long_output_reaches_the_disk_in_full) {
    std::string line(99, 'x');
    line += '\n';
    text_out f;
    ASSERT_TRUE(open_write(f, "big.txt"));
    for (int i = 0; i < 2000; ++i) put(f, line);
    ASSERT_TRUE(close(f));
    ASSERT_EQ(commit({&f}), 1u);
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
