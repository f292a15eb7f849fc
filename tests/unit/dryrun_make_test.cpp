// Tests of the stand-in MAKE.EXE: reading makefiles, expanding macros, the
// order of the command listing, and whole runs on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "demo_fixture.h"
#include "standins/dryrun/build_order.h"
#include "standins/dryrun/macro_text.h"
#include "standins/dryrun/makefile_model.h"
#include "standins/dryrun/standin_run.h"

namespace prjgen::dryrun {
namespace {

namespace fs = std::filesystem;

using testing_support::crlf;
using testing_support::demo_makefile;

const std::vector<std::string> demo_commands = {
    "tcc -c -ms  main.c", "tcc -c -ms  util.c", "tcc -c -ms  io.c", "tlink  @makefile.rsp"};


// The model as one text: "target: dep dep | command | command" per rule,
// then "NAME=value" per macro in name order.
std::string dump(const makefile_model& model) {
    std::string out;
    for (const rule& r : model.rules) {
        out += r.target + ":";
        for (const auto& d : r.deps) out += " " + d;
        for (const auto& c : r.commands) out += " | " + c;
        out += "\n";
    }
    std::vector<std::string> macros;
    for (const auto& [name, value] : model.macros) macros.push_back(name + "=" + value + "\n");
    std::sort(macros.begin(), macros.end());
    for (const auto& m : macros) out += m;
    return out;
}

std::string parsed(const std::string& text) {
    makefile_model model;
    parse_failure failure;
    if (!parse_makefile(text, model, failure))
        return "line " + std::to_string(failure.line) + ": " + failure.reason;
    return dump(model);
}

TEST(dryrun_parse, line_forms) {
    struct row {
        const char* name;
        std::string text;
        std::string model;
    };
    const row rows[] = {
        {"comments, blank and tab-only lines are ignored",
         "# one\n   # indented\n\n  \n\t\n \t \na.obj: a.c\n", "a.obj: a.c\n"},
        {"macros are trimmed, values keep inner blanks",
         " A = b  c \nINC=C:\\TC\\INCLUDE\n", "A=b  c\nINC=C:\\TC\\INCLUDE\n"},
        {"a macro ending in a backslash does not continue",
         "INC=C:\\TC\\INCLUDE\\\nLIB=C:\\TC\\LIB\n", "INC=C:\\TC\\INCLUDE\\\nLIB=C:\\TC\\LIB\n"},
        {"an empty macro value", "E=\n", "E=\n"},
        {"rule with commands, rule without, rule without dependencies",
         "x.exe: x.obj y.obj\n\ttlink  @makefile.rsp\n\tsecond  line \nz.asm: z.c z.inc\nq.obj:\n",
         "x.exe: x.obj y.obj | tlink  @makefile.rsp | second  line \nz.asm: z.c z.inc\nq.obj:\n"},
        {"a command after an empty line, a comment or a macro still belongs to its rule",
         "a: b\n\n# note\nM=1\n\tcmd $(M)\n", "a: b | cmd 1\nM=1\n"},
        {"# and = inside rule words are part of the names",
         "a#b.obj: a#b.c x=y.h\n\ttcc a#b.c\n", "a#b.obj: a#b.c x=y.h | tcc a#b.c\n"},
        {"a drive-letter colon does not end the targets",
         "C:\\SRC\\M.obj: C:\\SRC\\M.c\n", "C:\\SRC\\M.obj: C:\\SRC\\M.c\n"},
        {"with no colon before a blank the first colon is the rule colon", "x.obj:x.c y.h\n",
         "x.obj: x.c y.h\n"},
        {"tabs separate words", "a.obj:\tb.c\t c.h\n", "a.obj: b.c c.h\n"},
        {"several targets share dependencies and commands", "a b: c\n\tcmd\n",
         "a: c | cmd\nb: c | cmd\n"},
        {"rules for one target merge, without regard to case",
         "a.obj: a.c\n\tone\nb: c\nA.OBJ: a.h\n\ttwo\nA.obj a.OBJ: x\n",
         "a.obj: a.c a.h x | one | two\nb: c\n"},
        {"continuation as the tool writes it", "long.exe: a.obj b.obj \\\n\t c.obj \\\n\t d.obj\n\tlink\n",
         "long.exe: a.obj b.obj c.obj d.obj | link\n"},
        {"continuation before the first dependency", "long.exe: \\\n\t a.obj\n", "long.exe: a.obj\n"},
        {"continuation onto an empty line", "a: b \\\n\n\tcmd\n", "a: b | cmd\n"},
        {"a backslash inside a command is kept", "a: b\n\tcopy x c:\\dir\\\n", "a: b | copy x c:\\dir\\\n"},
        {"no line feed after the last line", "a: b\n\tcmd", "a: b | cmd\n"},
        {"an empty file", "", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(parsed(r.text), r.model);
        SCOPED_TRACE("with CRLF line ends");
        EXPECT_EQ(parsed(crlf(r.text)), r.model);
    }
}

TEST(dryrun_parse, the_tools_makefile_in_crlf_and_lf) {
    const std::string expected =
        "demo.exe: main.obj util.obj io.obj C:\\TC\\LIB\\mylib.lib other.obj | tlink  @makefile.rsp\n"
        "main.obj: main.c defs.h main.h | tcc -c -ms  main.c\n"
        "util.obj: util.c util.h | tcc -c -ms  util.c\n"
        "io.obj: io.c | tcc -c -ms  io.c\n"
        "INC=C:\\TC\\INCLUDE\n"
        "LIB=C:\\TC\\LIB\n";
    EXPECT_EQ(parsed(demo_makefile), expected);
    EXPECT_EQ(parsed(crlf(demo_makefile)), expected);
}

TEST(dryrun_macros, expansion) {
    const macro_table macros = {{"A", "alpha"}, {"B", "$(A)"}, {"LIB", "C:\\TC\\LIB"}};
    struct row {
        const char* text;
        const char* expanded;
    };
    const row rows[] = {
        {"$(A)", "alpha"},
        {"x$(A)y$(A)", "xalphayalpha"},
        {"$(LIB)\\mylib.lib", "C:\\TC\\LIB\\mylib.lib"},
        {"[$(UNDEFINED)]", "[]"},
        {"$(a)", ""},         // names keep their case
        {"$(B)", "$(A)"},     // values are not rescanned
        {"$A $ $$ a$", "$A $ $$ a$"},
        {"$()", ""},
        {"$(A$(A))", ")"},    // a reference ends at its first ')'
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_TRUE(refs_terminated(r.text));
        EXPECT_EQ(expand_macros(r.text, macros), r.expanded);
    }
    EXPECT_FALSE(refs_terminated("a $(A"));
    EXPECT_FALSE(refs_terminated("$(A) $("));
}

TEST(dryrun_macros, expanded_with_the_values_in_force_where_a_line_is_read) {
    const std::string text =
        "a: $(OBJS) $(LATER)\n"
        "\tcc $(FLAGS)\n"
        "LATER=late.obj\n"
        "OBJS=one.obj  two.obj\n"
        "FLAGS=-O\n"
        "ALL=$(OBJS) $(LATER)\n"
        "FLAGS=$(FLAGS) -g\n"
        "b: $(OBJS)\n"
        "\tcc $(FLAGS) $(NONE)x\n"
        "T=t.obj\n"
        "$(T)$(T): z\n";
    EXPECT_EQ(parsed(text),
              "a: | cc \n"
              "b: one.obj two.obj | cc -O -g x\n"
              "t.objt.obj: z\n"
              "ALL=one.obj  two.obj late.obj\n"
              "FLAGS=-O -g\n"
              "LATER=late.obj\n"
              "OBJS=one.obj  two.obj\n"
              "T=t.obj\n"
              "");
}

TEST(dryrun_parse, malformed_lines) {
    struct row {
        const char* name;
        std::string text;
        std::string failure;
    };
    const row rows[] = {
        {"command before any rule", "# head\nA=1\n\tcmd\n", "line 3: command line before any rule"},
        {"command after only a macro", "A=1\n\tcmd\na: b\n", "line 2: command line before any rule"},
        {"a line of no form", "a: b\nhello world\n",
         "line 2: line is not a comment, macro definition, rule or command"},
        {"continuation at end of file", "x: y\na: b \\\n", "line 2: continuation at end of file"},
        {"continuation at end of file, CRLF", "a: b \\\r\n", "line 1: continuation at end of file"},
        {"continued line of no form", "a b \\\n\tc d\n",
         "line 1: line is not a comment, macro definition, rule or command"},
        {"unterminated reference in a rule", "a: $(LIB\n", "line 1: unterminated $( reference"},
        {"unterminated reference in a continued rule", "a: b \\\n $(X\n",
         "line 1: unterminated $( reference"},
        {"unterminated reference in a macro", "A=$(B\n", "line 1: unterminated $( reference"},
        {"unterminated reference in a command", "a: b\n\tcc $(X\n", "line 2: unterminated $( reference"},
        {"macro without a name", "  =value\n", "line 1: macro definition without a name"},
        {"blank in a macro name", "A B=c\n", "line 1: blank in a macro name"},
        {"rule without a target", "  : b\n", "line 1: rule without a target"},
        {"targets that expand to nothing", "$(NONE): b\n", "line 1: rule without a target"},
        {"NUL and control bytes are no form", std::string("a: b\n\x01\0\x02\n", 9),
         "line 2: line is not a comment, macro definition, rule or command"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(parsed(r.text), r.failure);
    }
}

std::vector<std::string> listed(const std::string& text, const std::string& goal = "") {
    makefile_model model;
    parse_failure failure;
    EXPECT_TRUE(parse_makefile(text, model, failure)) << failure.reason;
    const listing result = command_listing(model, goal);
    EXPECT_TRUE(result.notes.empty());
    return result.commands;
}

TEST(dryrun_order, dependencies_first_each_target_once) {
    struct row {
        const char* name;
        std::string text;
        std::string goal;
        std::vector<std::string> commands;
    };
    const std::string diamond =
        "top: left right shared.h\n\tmake top\n"
        "left: base\n\tmake left\n"
        "right: base LEFT\n\tmake right\n"
        "base: base.c\n\tmake base\n\tmake base again\n"
        "unrelated: base\n\tmake unrelated\n";
    const row rows[] = {
        {"the tool's makefile", demo_makefile, "", demo_commands},
        {"the tool's makefile, CRLF", crlf(demo_makefile), "", demo_commands},
        {"a diamond runs its base once", diamond, "",
         {"make base", "make base again", "make left", "make right", "make top"}},
        {"the goal names a rule without regard to case", diamond, "RIGHT",
         {"make base", "make base again", "make left", "make right"}},
        {"the first rule is the goal even when defined before its dependencies",
         "z: y\n\tmake z\ny: x\n\tmake y\nx:\n\tmake x\n", "", {"make x", "make y", "make z"}},
        {"rules without commands add nothing", "a: b\n\tmake a\nb: c\nc:\n\tmake c\n", "",
         {"make c", "make a"}},
        {"a goal without a rule is a present file", diamond, "shared.h", {}},
        {"no rules at all", "# only\nA=1\n", "", {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(listed(r.text, r.goal), r.commands);
    }
}

TEST(dryrun_order, cycles_are_broken_with_a_note) {
    struct row {
        const char* name;
        const char* text;
        std::vector<std::string> commands;
        std::vector<std::string> notes;
    };
    const row rows[] = {
        {"a rule on itself", "x.obj: x.c X.OBJ\n\tcc x.c\n", {"cc x.c"},
         {"circular dependency of x.obj on X.OBJ dropped"}},
        {"two rules", "a: b\n\tmake a\nb: a c\n\tmake b\nc:\n\tmake c\n", {"make c", "make b", "make a"},
         {"circular dependency of b on a dropped"}},
        {"a ring of three", "a: b\n\tA\nb: c\n\tB\nc: a\n\tC\n", {"C", "B", "A"},
         {"circular dependency of c on a dropped"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        makefile_model model;
        parse_failure failure;
        ASSERT_TRUE(parse_makefile(r.text, model, failure));
        const listing result = command_listing(model, "");
        EXPECT_EQ(result.commands, r.commands);
        EXPECT_EQ(result.notes, r.notes);
    }
}

TEST(dryrun_order, hundred_thousand_rule_chain_needs_no_deep_stack) {
    // m0 depends on m1, ... on m99999, which depends on m0: one long chain
    // closed into a ring, so the cycle is found at the full depth too.
    constexpr int count = 100000;
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "m" + std::to_string(i) + ".obj: m" + std::to_string((i + 1) % count) + ".obj \\\r\n\t m" +
                std::to_string(i) + ".c\r\n\ttcc -c m" + std::to_string(i) + ".c\r\n\r\n";
    makefile_model model;
    parse_failure failure;
    ASSERT_TRUE(parse_makefile(text, model, failure)) << failure.reason;
    ASSERT_EQ(model.rules.size(), static_cast<std::size_t>(count));
    const listing result = command_listing(model, "");
    ASSERT_EQ(result.commands.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(result.commands.front(), "tcc -c m99999.c");
    EXPECT_EQ(result.commands[1], "tcc -c m99998.c");
    EXPECT_EQ(result.commands.back(), "tcc -c m0.c");
    EXPECT_EQ(result.notes, std::vector<std::string>{"circular dependency of m99999.obj on m0.obj dropped"});
}

TEST(dryrun_args, options_and_goal) {
    struct row {
        const char* name;
        std::vector<std::string> args;
        std::string makefile;
        std::string goal;
    };
    const row rows[] = {
        {"no arguments", {}, "MAKEFILE.MAK", ""},
        {"the tool's argument", {"-fMAKEFILE.MAK"}, "MAKEFILE.MAK", ""},
        {"-f with a separate name", {"-f", "other.mak"}, "other.mak", ""},
        {"ignored options and a goal",
         {"-s", "-DDEBUG", "-Iinc", "-UFOO", "-a", "-n", "-fX.MAK", "main.obj", "more"}, "X.MAK", "main.obj"},
        {"the last -f counts", {"-fa", "-fb"}, "b", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        make_args out;
        std::string error;
        ASSERT_TRUE(parse_args(r.args, out, error)) << error;
        EXPECT_EQ(out.makefile, r.makefile);
        EXPECT_EQ(out.goal, r.goal);
    }
    make_args out;
    std::string error;
    EXPECT_FALSE(parse_args({"-s", "-f"}, out, error));
    EXPECT_EQ(error, "option -f needs a makefile name");
}

// Whole runs on files in a temporary directory of their own.
class dryrun_run : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("standin_make_test_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return (dir_ / name).string();
    }
    int run(const std::vector<std::string>& args) {
        out_.str("");
        err_.str("");
        return run_standin_make(args, out_, err_);
    }
    fs::path dir_;
    std::ostringstream out_;
    std::ostringstream err_;
};

const std::string header = "MAKE.EXE stand-in: nothing is run; these commands would be:\n";

TEST_F(dryrun_run, lists_the_tools_makefile) {
    const std::string path = write("MAKEFILE.MAK", crlf(demo_makefile));
    EXPECT_EQ(run({"-s", "-f" + path}), 0);
    EXPECT_EQ(out_.str(), header +
                              "\ttcc -c -ms  main.c\n"
                              "\ttcc -c -ms  util.c\n"
                              "\ttcc -c -ms  io.c\n"
                              "\ttlink  @makefile.rsp\n");
    EXPECT_EQ(err_.str(), "");

    EXPECT_EQ(run({"-f", path, "UTIL.OBJ"}), 0);
    EXPECT_EQ(out_.str(), header + "\ttcc -c -ms  util.c\n");
}

TEST_F(dryrun_run, finds_the_makefile_without_regard_to_case) {
    write("makefile.mak", "a: b\n\tlower\n");
    EXPECT_EQ(run({"-f" + (dir_ / "MAKEFILE.MAK").string()}), 0);
    EXPECT_EQ(out_.str(), header + "\tlower\n");

    // Two names that differ only in case can be one file only where the file
    // system tells them apart (not on Windows).
    if (fs::exists(dir_ / "MAKEFILE.mak")) GTEST_SKIP() << "this file system ignores case";
    write("MAKEFILE.mak", "a: b\n\tmixed\n");  // the first in byte order of the two
    EXPECT_EQ(run({"-f" + (dir_ / "Makefile.Mak").string()}), 0);
    EXPECT_EQ(out_.str(), header + "\tmixed\n");

    EXPECT_EQ(run({"-f" + (dir_ / "makefile.mak").string()}), 0);  // an exact name comes first
    EXPECT_EQ(out_.str(), header + "\tlower\n");
}

TEST_F(dryrun_run, errors_give_one_line_and_status_one) {
    const std::string bad = write("BAD.MAK", "# head\r\n\tcmd\r\n");
    const std::string missing = (dir_ / "NONE.MAK").string();
    fs::create_directories(dir_ / "DIR.MAK");
    const std::string directory = (dir_ / "DIR.MAK").string();
    struct row {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    const row rows[] = {
        {"malformed", {"-f" + bad}, bad + " line 2: command line before any rule"},
        {"missing", {"-f" + missing}, "cannot open makefile " + missing},
        {"a directory", {"-f" + directory}, "cannot open makefile " + directory},
        {"-f without a name", {"-f"}, "option -f needs a makefile name"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(run(r.args), 1);
        EXPECT_EQ(out_.str(), "");
        EXPECT_EQ(err_.str(), "MAKE.EXE stand-in: " + r.message + "\n");
    }
}

TEST_F(dryrun_run, a_cycle_is_noted_and_still_succeeds) {
    const std::string path = write("CYCLE.MAK", "a: b\n\tmake a\nb: a\n\tmake b\n");
    EXPECT_EQ(run({"-f" + path}), 0);
    EXPECT_EQ(out_.str(), header + "\tmake b\n\tmake a\n");
    EXPECT_EQ(err_.str(), "MAKE.EXE stand-in: circular dependency of b on a dropped\n");
}

}  // namespace
}  // namespace prjgen::dryrun
