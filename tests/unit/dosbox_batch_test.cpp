// The DOS command line that starts DOS MAKE, and text passed on as written.
#include "standins/dosbox/batch.h"

#include <gtest/gtest.h>

namespace prjgen::dosbox {
namespace {

// The words go out as given, quotes and a single % included, so doubling percent signs is not this
// step's work. Options already in the make command, such as -K, stay ahead of the words, and an
// empty list leaves no trailing blank.
TEST(batch, the_words_follow_the_make_command_one_space_before_each) {
    struct row {
        const char* make;
        std::vector<std::string> words;
        const char* line;
    } rows[] = {
        {"MAKE", {"-fMAKEFILE.MAK"}, "MAKE -fMAKEFILE.MAK"},
        {"MAKE", {"-s", "-fMAKEFILE.MAK"}, "MAKE -s -fMAKEFILE.MAK"},
        {"MAKE", {}, "MAKE"},
        {"C:\\TC\\BIN\\MAKE.EXE -K", {"-DP=100%", "-fMAKEFILE.MAK"}, "C:\\TC\\BIN\\MAKE.EXE -K -DP=100% -fMAKEFILE.MAK"},
        {"MAKE", {"\"quoted\""}, "MAKE \"quoted\""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        std::string line, error;
        EXPECT_TRUE(dos_command_line(r.make, r.words, line, error)) << error;
        EXPECT_EQ(line, r.line);
    }
}

// The last row holds a blank as well as CR and LF, yet the control character is what gets
// reported; a tab counts as a blank.
TEST(batch, a_word_that_dos_cannot_carry_is_refused_by_name) {
    struct row {
        std::string word;
        const char* error;
    } rows[] = {
        {"-DX<Y", "cannot pass \"-DX<Y\" to DOS MAKE: a DOS batch file cannot carry <, > or |"},
        {">NUL", "cannot pass \">NUL\" to DOS MAKE: a DOS batch file cannot carry <, > or |"},
        {"a|b", "cannot pass \"a|b\" to DOS MAKE: a DOS batch file cannot carry <, > or |"},
        {"-DA B", "cannot pass \"-DA B\" to DOS MAKE: DOS would split it at the blank"},
        {"-DA\tB", "cannot pass \"-DA\tB\" to DOS MAKE: DOS would split it at the blank"},
        {"", "cannot pass \"\" to DOS MAKE: DOS cannot pass an empty word"},
        {"-DA\r\nDEL *.*", "cannot pass \"-DA\r\nDEL *.*\" to DOS MAKE: it holds a control character"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.word);
        std::string line, error;
        // The refused word stands between two good ones, so the message has to pick out the right
        // one.
        EXPECT_FALSE(dos_command_line("MAKE", {"-s", r.word, "-fMAKEFILE.MAK"}, line, error));
        EXPECT_EQ(error, r.error);
    }
}

TEST(batch, the_command_tail_may_hold_126_characters) {
    std::string line, error;
    // " -K" from the command, then " " and the word: 3 + 1 + 122 = 126.
    EXPECT_TRUE(dos_command_line("MAKE -K", {std::string(122, 'x')}, line, error)) << error;
    // One character more gives 3 + 1 + 123 = 127; the name MAKE itself is not counted.
    EXPECT_FALSE(dos_command_line("MAKE -K", {std::string(123, 'x')}, line, error));
    EXPECT_EQ(error, "cannot pass the words to DOS MAKE: its command tail would be 127 characters long, and DOS allows 126");
}

// In a batch file %% stands for one %, so each sign is doubled by itself, even in a pair: %%
// becomes %%%%. Applying this twice would change the text.
TEST(batch, percent_is_doubled) {
    EXPECT_EQ(batch_literal("-DP=100%"), "-DP=100%%");
    EXPECT_EQ(batch_literal("%PATH%;%%"), "%%PATH%%;%%%%");
    EXPECT_EQ(batch_literal("plain"), "plain");
}

}  // namespace
}  // namespace prjgen::dosbox
