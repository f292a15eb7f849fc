// The configuration file of the DOSBox MAKE.EXE: keys, defaults and the
// message for each faulty line.
#include "standins/dosbox/config.h"

#include <gtest/gtest.h>

#include "dos/supervise/supervise.h"

namespace prjgen::dosbox {
namespace {

TEST(config, empty_file_gives_the_defaults) {
    config cfg;
    std::string error;
    // ASSERT ends the test on failure, since the checks below read what this call filled in; the
    // streamed error then shows the parser's own message. The input is a comment and a blank line,
    // so neither counts as a faulty line without =.
    ASSERT_TRUE(parse_config("# nothing set\n\n", "DOSBOX.CFG", "base", cfg, error)) << error;
    EXPECT_EQ(cfg.emulator, "dosbox");
    EXPECT_EQ(cfg.make_command, "MAKE");
    EXPECT_EQ(cfg.time_limit, 600);
    // An empty folder is how a drive that was not given is told from one that was.
    for (const auto& d : cfg.drives) EXPECT_EQ(d.folder, "");
    EXPECT_TRUE(cfg.dos_environment.empty());
    EXPECT_TRUE(cfg.settings.empty());
}

TEST(config, every_key_with_blanks_and_case_as_the_user_writes_them) {
    const std::string text =
        "# the toolchain\n"
        "  Drive c   =   /opt/dos  \n"
        "drive\tE = tools\n"
        "\n"
        "set Path = C:\\TC\\BIN;C:\\DOS\n"
        "SET include = C:\\TC\\INCLUDE\n"
        "set EMPTY =\n"
        "set P = a = b\n"
        "MAKE = C:\\TC\\BIN\\MAKE.EXE -K\n"
        "time  LIMIT = 42\n"
        "emulator = dosbox-x\n"
        "setting CPU.cycles = max\n"
        "Setting dosbox.memsize = 16\n";
    config cfg;
    std::string error;
    ASSERT_TRUE(parse_config(text, "DOSBOX.CFG", "base", cfg, error)) << error;
    // The drives are indexed by letter from A, so C is at 2 and E at 4; the file's lower-case c
    // lands in the same place as C.
    EXPECT_EQ(cfg.drives['C' - 'A'].folder, "/opt/dos");
    EXPECT_EQ(cfg.drives['C' - 'A'].line, 2);
    // The expected path is built by the same helper, so the test does not depend on how the host
    // joins paths.
    EXPECT_EQ(cfg.drives['E' - 'A'].folder, dos::host_path_in("base", "tools"));
    // Without this check, a helper that returned its second argument unchanged would let the line
    // above pass.
    EXPECT_NE(cfg.drives['E' - 'A'].folder, "tools");  // taken in the file's folder
    EXPECT_EQ(cfg.drives['E' - 'A'].line, 3);
    // Names become upper case while values keep theirs, and the entries stay in file order. Only
    // the first = splits a line, so "set P = a = b" gives P the value "a = b". An empty value is
    // kept as "EMPTY=" and not dropped.
    EXPECT_EQ(cfg.dos_environment,
              (std::vector<std::string>{"PATH=C:\\TC\\BIN;C:\\DOS", "INCLUDE=C:\\TC\\INCLUDE", "EMPTY=", "P=a = b"}));
    EXPECT_EQ(cfg.make_command, "C:\\TC\\BIN\\MAKE.EXE -K");
    EXPECT_EQ(cfg.time_limit, 42);
    EXPECT_EQ(cfg.emulator, "dosbox-x");  // a bare name, looked for on the PATH later
    // The size must hold before the elements are indexed, as reading past the end of the vector is
    // undefined.
    ASSERT_EQ(cfg.settings.size(), 2u);
    // The section is stored in lower case, although the file writes it as CPU.
    EXPECT_EQ(cfg.settings[0].section, "cpu");
    EXPECT_EQ(cfg.settings[0].name, "cycles");
    EXPECT_EQ(cfg.settings[0].value, "max");
    EXPECT_EQ(cfg.settings[1].section, "dosbox");
    EXPECT_EQ(cfg.settings[1].name, "memsize");
    EXPECT_EQ(cfg.settings[1].value, "16");
}

TEST(config, an_emulator_with_a_folder_part_is_taken_in_the_files_folder) {
    config cfg;
    std::string error;
    ASSERT_TRUE(parse_config("emulator = bin/dosbox\n", "DOSBOX.CFG", "base", cfg, error)) << error;
    EXPECT_EQ(cfg.emulator, dos::host_path_in("base", "bin/dosbox"));
    // The same cfg goes in again with its emulator already set, so "given twice" has to be judged
    // within one text and not against what cfg holds. A path that starts at the root stays as
    // written, without the base folder.
    ASSERT_TRUE(parse_config("emulator = /usr/bin/dosbox\n", "DOSBOX.CFG", "base", cfg, error)) << error;
    EXPECT_EQ(cfg.emulator, "/usr/bin/dosbox");
}

TEST(config, a_faulty_line_is_named_with_the_file_and_its_number) {
    // Comments and blank lines count towards the line number, and a repeated key is reported at
    // its second line. Messages quote an unknown or repeated key as the user typed it, but name a
    // drive by its capital letter. The time limit rows rule out signs, fractions, suffixes and
    // inner blanks; the one of twenty nines is too big even for 64 bits, so it must not wrap into
    // range. In the last row only one of two byte order marks is passed over, and the second
    // becomes part of the key.
    struct row {
        const char* text;
        const char* error;
    } rows[] = {
        {"speed = fast\n", "DOSBOX.CFG:1: unknown key \"speed\""},
        {"# a comment\n\ndrive C\n", "DOSBOX.CFG:3: a line is written \"key = value\"; this one has no ="},
        {" = C:\\\n", "DOSBOX.CFG:1: a line is written \"key = value\"; this one has no key"},
        {"drive CD = x\n", "DOSBOX.CFG:1: unknown key \"drive CD\""},
        {"drive 1 = x\n", "DOSBOX.CFG:1: unknown key \"drive 1\""},
        {"drive Z = /tmp\n", "DOSBOX.CFG:1: drive Z is the emulator's own and cannot be given"},
        {"drive C =\n", "DOSBOX.CFG:1: drive C has no folder"},
        {"drive C = /my \"dos\"\n", "DOSBOX.CFG:1: the folder of drive C holds \" or a control character"},
        {"drive C = /a\ndrive c = /b\n", "DOSBOX.CFG:2: \"drive c\" is given twice"},
        {"set PATH = C:\\A|C:\\B\n",
         "DOSBOX.CFG:1: the value of PATH holds <, > or |, which a DOS batch file cannot carry"},
        {"set A B = 1\n", "DOSBOX.CFG:1: unknown key \"set A B\""},
        {"set A% = 1\n", "DOSBOX.CFG:1: \"A%\" cannot be the name of a DOS environment entry"},
        {"set P = 100%\n", "DOSBOX.CFG:1: the value of P holds %, which the emulator's SET would expand"},
        {"set path = a\nSET PATH = b\n", "DOSBOX.CFG:2: \"SET PATH\" is given twice"},
        {"make = MAKE > NUL\n",
         "DOSBOX.CFG:1: the DOS MAKE command holds <, > or |, which a DOS batch file cannot carry"},
        {"make =\n", "DOSBOX.CFG:1: the DOS MAKE command has no value"},
        {"emulator =\n", "DOSBOX.CFG:1: the emulator has no value"},
        {"time limit = 0\n",
         "DOSBOX.CFG:1: the time limit must be a whole number of seconds from 1 to 9999999, not \"0\""},
        {"time limit = 1.5\n",
         "DOSBOX.CFG:1: the time limit must be a whole number of seconds from 1 to 9999999, not \"1.5\""},
        {"time limit = 10000000\n",
         "DOSBOX.CFG:1: the time limit must be a whole number of seconds from 1 to 9999999, not \"10000000\""},
        {"time limit = 00000000\n",
         "DOSBOX.CFG:1: the time limit must be a whole number of seconds from 1 to 9999999, not \"00000000\""},
        {"time limit = 99999999999999999999\n",
         "DOSBOX.CFG:1: the time limit must be a whole number of seconds from 1 to 9999999, not \"99999999999999999999\""},
        {"time limit = -1\n",
         "DOSBOX.CFG:1: the time limit must be a whole number of seconds from 1 to 9999999, not \"-1\""},
        {"time limit = -0\n",
         "DOSBOX.CFG:1: the time limit must be a whole number of seconds from 1 to 9999999, not \"-0\""},
        {"time limit = +5\n",
         "DOSBOX.CFG:1: the time limit must be a whole number of seconds from 1 to 9999999, not \"+5\""},
        {"time limit = 5s\n",
         "DOSBOX.CFG:1: the time limit must be a whole number of seconds from 1 to 9999999, not \"5s\""},
        {"time limit = 0x10\n",
         "DOSBOX.CFG:1: the time limit must be a whole number of seconds from 1 to 9999999, not \"0x10\""},
        {"time limit = 1 000\n",
         "DOSBOX.CFG:1: the time limit must be a whole number of seconds from 1 to 9999999, not \"1 000\""},
        {"setting cycles = max\n",
         "DOSBOX.CFG:1: an emulator setting is written \"setting SECTION.NAME = value\", not \"setting cycles\""},
        {"setting cpu.cy-cles = max\n",
         "DOSBOX.CFG:1: an emulator setting is written \"setting SECTION.NAME = value\", not \"setting cpu.cy-cles\""},
        {"setting autoexec.x = 1\n", "DOSBOX.CFG:1: the [autoexec] section is the program's own"},
        {"setting cpu.cycles = 1\nsetting CPU.CYCLES = 2\n", "DOSBOX.CFG:2: \"setting CPU.CYCLES\" is given twice"},
        {"share emulator = maybe\n", "DOSBOX.CFG:1: share emulator is yes or no, not \"maybe\""},
        {"\xEF\xBB\xBF\xEF\xBB\xBFmake = M\n", "DOSBOX.CFG:1: unknown key \"\xEF\xBB\xBFmake\""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        // Both are made anew for each row, so a message left by one row cannot satisfy the next.
        config cfg;
        std::string error;
        EXPECT_FALSE(parse_config(r.text, "DOSBOX.CFG", "base", cfg, error));
        // The whole text is compared, so rewording a message in the parser means changing its row
        // here.
        EXPECT_EQ(error, r.error);
    }
}

// Length counts as well as value: "0000001" has seven digits and gives 1, while eight zeros are
// refused in the table above. Leading zeros do not mean octal: "0042" is 42, not 34.
TEST(config, the_time_limit_is_one_to_seven_digits) {
    const struct {
        const char* value;
        int seconds;
    } rows[] = {{"1", 1}, {"0042", 42}, {"9999999", 9999999}, {"0000001", 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        config cfg;
        std::string error;
        ASSERT_TRUE(parse_config(std::string("time limit = ") + r.value + "\n", "DOSBOX.CFG", "base", cfg, error))
            << error;
        EXPECT_EQ(cfg.time_limit, r.seconds);
    }
}

TEST(config, a_byte_order_mark_at_the_start_is_passed_over) {
    config cfg;
    std::string error;
    // The hex escape ends at the m because that is no hex digit; a key starting with a to f, such
    // as drive, would be read into the escape and need a split literal. The line ends in CR LF,
    // and the CR must not reach the value.
    ASSERT_TRUE(parse_config("\xEF\xBB\xBFmake = C:\\LEVEL.COM\r\n", "DOSBOX.CFG", "base", cfg, error)) << error;
    EXPECT_EQ(cfg.make_command, "C:\\LEVEL.COM");
}

TEST(config, sharing_is_on_unless_turned_off) {
    config cfg;
    std::string error;
    ASSERT_TRUE(parse_config("", "DOSBOX.CFG", "base", cfg, error)) << error;
    EXPECT_TRUE(cfg.share);
    // The earlier parse left share true, so false can only come from this line; the value is
    // matched without regard to case.
    ASSERT_TRUE(parse_config("Share Emulator = NO\n", "DOSBOX.CFG", "base", cfg, error)) << error;
    EXPECT_FALSE(cfg.share);
}

// The job's environment block (PATH=Z:\ and COMSPEC, then the entries, a NUL
// each and one more) must fit the limit; the line that passes it is named.
TEST(config, set_entries_past_what_dos_holds_are_refused_at_their_line) {
    // sizeof a literal counts its closing NUL, just as each entry in the block has one: 9 + 23,
    // and 1 for the NUL that ends the block.
    const std::size_t fixed = sizeof "PATH=Z:\\" + sizeof "COMSPEC=Z:\\COMMAND.COM" + 1;  // 33
    const std::string two = "set A = " + std::string(100, 'a') + "\n";
    auto text_with = [&](std::size_t last_value) {
        return "# big\n" + two + "set B = " + std::string(last_value, 'b') + "\n";
    };
    // A takes 2 for "A=", 100 for its value and 1 for the NUL; B takes 3 besides its value. That
    // leaves 32000 - 33 - 103 - 3 = 31861 bytes for the value of B.
    const std::size_t room = environment_limit - fixed - (2 + 100 + 1) - (2 + 1);
    config cfg;
    std::string error;
    // This block comes to exactly 32000 bytes, so the limit itself is still accepted.
    EXPECT_TRUE(parse_config(text_with(room), "DOSBOX.CFG", "base", cfg, error)) << error;
    // One byte more fails. As cfg is used again, the total of 32001 also shows that entries from
    // the call before are not counted.
    EXPECT_FALSE(parse_config(text_with(room + 1), "DOSBOX.CFG", "base", cfg, error));
    EXPECT_EQ(error, "DOSBOX.CFG:3: the set entries come to 32001 bytes with this one, more than the 32000 a DOS "
                     "environment holds");
}

}  // namespace
}  // namespace prjgen::dosbox
