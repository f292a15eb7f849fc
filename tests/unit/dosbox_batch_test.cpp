// The DOS side of a run: the command line, the batch file and the record of
// the ERRORLEVEL.
#include "standins/dosbox/batch.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace prjgen::dosbox {
namespace {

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
        EXPECT_FALSE(dos_command_line("MAKE", {"-s", r.word, "-fMAKEFILE.MAK"}, line, error));
        EXPECT_EQ(error, r.error);
    }
}

TEST(batch, the_command_tail_may_hold_126_characters) {
    std::string line, error;
    // " -K" from the command, then " " and the word: 3 + 1 + 122 = 126.
    EXPECT_TRUE(dos_command_line("MAKE -K", {std::string(122, 'x')}, line, error)) << error;
    EXPECT_FALSE(dos_command_line("MAKE -K", {std::string(123, 'x')}, line, error));
    EXPECT_EQ(error, "cannot pass the words to DOS MAKE: its command tail would be 127 characters long, and DOS allows 126");
}

TEST(batch, percent_is_doubled) {
    EXPECT_EQ(batch_literal("-DP=100%"), "-DP=100%%");
    EXPECT_EQ(batch_literal("%PATH%;%%"), "%%PATH%%;%%%%");
    EXPECT_EQ(batch_literal("plain"), "plain");
}

// Runs the ladder as DOS would with the given ERRORLEVEL: IF ERRORLEVEL n is
// true for n and above; returns what the ECHO lines wrote to the level file.
std::string run_ladder(const std::string& ladder, int errorlevel) {
    std::vector<std::string> lines;
    std::istringstream in(ladder);
    for (std::string l; std::getline(in, l);) {
        EXPECT_FALSE(l.empty() || l.back() != '\r') << "not a CR LF line: " << l;
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    std::map<std::string, std::size_t> labels;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].empty() && lines[i][0] == ':') labels[lines[i].substr(1)] = i;
    std::string written;
    for (std::size_t pc = 0, steps = 0; pc < lines.size() && steps < 10000; ++steps) {
        const std::string& l = lines[pc++];
        int n = 0;
        char label[16];
        if (std::sscanf(l.c_str(), "IF ERRORLEVEL %d GOTO %15s", &n, label) == 2) {
            if (errorlevel >= n) pc = labels.at(label);
        } else if (l.rfind("GOTO ", 0) == 0) {
            pc = labels.at(l.substr(5));
        } else if (l.rfind("ECHO ", 0) == 0) {
            std::size_t gt = l.find(" >LEVEL.TXT");
            EXPECT_NE(gt, std::string::npos) << l;
            written = l.substr(5, gt - 5);
        } else {
            EXPECT_EQ(l[0], ':') << "unexpected line: " << l;
        }
    }
    return written;
}

TEST(batch, the_ladder_records_every_errorlevel_exactly) {
    const std::string ladder = errorlevel_ladder("LEVEL.TXT");
    for (int level = 0; level <= 255; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(run_ladder(ladder, level), std::to_string(level));
    }
    // Descending, as IF ERRORLEVEL requires.
    EXPECT_EQ(ladder.rfind("IF ERRORLEVEL 255 GOTO L255\r\nIF ERRORLEVEL 254 GOTO L254\r\n", 0), 0u);
}

TEST(batch, the_batch_sets_the_entries_changes_drive_runs_make_and_records_the_level) {
    config cfg;
    cfg.dos_environment = {"PATH=C:\\TC\\BIN", "LIB=C:\\TC\\LIB"};
    batch_files files{'F', "G:\\PRESET.COM", "G:\\MAKE.OUT", "G:\\LEVEL.TXT"};
    const std::string text = batch_text(cfg, files, "MAKE -DP=100% -fMAKEFILE.MAK");
    const std::string head =
        "@ECHO OFF\r\n"
        "SET PATH=C:\\TC\\BIN\r\n"
        "SET LIB=C:\\TC\\LIB\r\n"
        "F:\r\n"
        "CD \\\r\n"
        "G:\\PRESET.COM\r\n"
        "MAKE -DP=100%% -fMAKEFILE.MAK >G:\\MAKE.OUT\r\n";
    EXPECT_EQ(text, head + errorlevel_ladder("G:\\LEVEL.TXT"));
}

TEST(batch, the_preset_program_ends_with_errorlevel255) {
    // mov ax, 4CFFh; int 21h
    EXPECT_EQ(preset_program(), std::string_view("\xB8\xFF\x4C\xCD\x21", 5));
}

TEST(batch, the_recorded_level_is_read) {
    struct row {
        const char* text;
        bool ok;
        int level;
    } rows[] = {
        {"0 \r\n", true, 0},  {"255 \r\n", true, 255}, {"7", true, 7},      {"", false, 0},
        {"\r\n", false, 0},   {"256 \r\n", false, 0},  {"12a\r\n", false, 0}, {"00001\r\n", false, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        int level = -1;
        EXPECT_EQ(parse_level(r.text, level), r.ok);
        if (r.ok) {
            EXPECT_EQ(level, r.level);
        }
    }
}

}  // namespace
}  // namespace prjgen::dosbox
