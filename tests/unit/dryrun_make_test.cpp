// Tests of the dry-run MAKE.EXE: reading makefiles, expanding macros, the
// names DOS can hold, what is out of date and in which order it is made,
// where DOS MAKE would stop, and whole runs on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_fixture.h"
#include "dos/dos.h"
#include "dos/make_host.h"
#include "standins/dryrun/build_order.h"
#include "standins/dryrun/dos_names.h"
#include "standins/dryrun/macro_text.h"
#include "standins/dryrun/makefile_model.h"
#include "standins/dryrun/standin_run.h"
#include "temp_dir.h"

namespace prjgen::dryrun {
namespace {

namespace fs = std::filesystem;

using testing_support::crlf;
using testing_support::demo_makefile;
using testing_support::temp_dir_test;
using testing_support::write_file;

// Checks the dry-run make one stage at a time, then as a whole. Makefile text goes through
// parse_makefile into a model of rules and macros, command_listing walks that model from a goal
// against a table of file times, and run_standin_make does the same on real files and returns
// output, errors and a status. Small helpers turn models, faults and file lists into plain text,
// so that most tests are tables of input and expected text. The parser and order tests need no
// files on disk, while the whole runs each work in a temporary folder. These commands are what the
// demo makefile gives when nothing has been made yet.
const std::vector<std::string> demo_commands = {
    "tcc -c -ms  main.c", "tcc -c -ms  util.c", "tcc -c -ms  io.c", "tlink  @makefile.rsp"};


// The model as one text: "target: dep dep | command | command" per rule,
// then "NAME=value" per macro in name order.
std::string dump(const makefile_model& model) {
    // Only names, commands and macro values are written. The line numbers a model also keeps do
    // not show here, so a test that cares about them has to look at the model itself.
    std::string out;
    for (const rule& r : model.rules) {
        out += r.target.name + ":";
        for (const auto& d : r.deps) out += " " + d.name;
        for (const auto& c : r.commands) out += " | " + c;
        out += "\n";
    }
    // Sorted as whole "NAME=value" lines, so the expected text does not depend on the order in
    // which the macro table is walked. Rules are not sorted, because their order matters: the
    // first one is the default goal.
    std::vector<std::string> macros;
    for (const auto& [name, value] : model.macros) macros.push_back(name + "=" + value + "\n");
    std::sort(macros.begin(), macros.end());
    for (const auto& m : macros) out += m;
    return out;
}

// "line N: reason" for each fault, joined by "; ".
std::string faults_text(const std::vector<makefile_fault>& faults) {
    std::string out;
    for (const makefile_fault& f : faults)
        out += (out.empty() ? "" : "; ") + ("line " + std::to_string(f.line) + ": " + f.reason);
    return out;
}

// Gives the model's text when the makefile reads and the faults' text when it does not, so one
// expected string covers both outcomes. A makefile wrongly accepted then fails with a dump of what
// was read from it.
std::string parsed(const std::string& text) {
    makefile_model model;
    std::vector<makefile_fault> faults;
    const bool read = parse_makefile(text, model, faults);
    // The return value and the fault list must agree: success with faults listed, or failure
    // without a reason, is an error for any text passed through here.
    EXPECT_EQ(read, faults.empty());
    return read ? dump(model) : faults_text(faults);
}

TEST(dryrun_parse, line_forms) {
    struct row {
        const char* name;
        std::string text;
        std::string model;
    };
    // The merging row shows several rules at once. a.obj, A.OBJ and a.OBJ are one target, which
    // keeps the first spelling and the first place in the order; its dependencies are joined as
    // a.c a.h x, with x taken once though its line names the target twice. The commands may come
    // from a later rule as long as the earlier ones had none. In the row "x.obj:x.c y.h" no colon
    // is followed by a blank, so the first colon splits the line, whereas in C:\SRC\M.obj: the
    // colon before the blank does.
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
        {"rules for one target merge, without regard to case; one of them has commands",
         "a.obj: a.c\nb: c\nA.OBJ: a.h\n\tone\n\ttwo\nA.obj a.OBJ: x\n",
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
        // The carriage return must not end up in a name, a macro value or a command, nor hide the
        // backslash of a continued line. The expected text is therefore the same as for plain line
        // feeds.
        EXPECT_EQ(parsed(crlf(r.text)), r.model);
    }
}

TEST(dryrun_parse, the_tools_makefile_in_crlf_and_lf) {
    // The double blanks inside the commands have to survive, since a command is kept as written
    // apart from its macros. Dependencies, in contrast, are split into words. INC and LIB stand
    // last because dump writes macros after the rules.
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
    // B holds the text of a reference to A, not A's value, to show that expand_macros goes over
    // its input once: $(B) gives $(A) and stops there.
    const macro_table macros = {{"A", "alpha"}, {"B", "$(A)"}, {"LIB", "C:\\TC\\LIB"}};
    struct row {
        const char* text;
        const char* expanded;
    };
    // In $(A$(A)) the name runs from the first opening to the first closing bracket, so it is
    // "A$(A". No macro has that name, the reference expands to nothing, and only the last bracket
    // is left. A dollar sign without a bracket after it is ordinary text.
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
    // The second text has one closed reference before the open one, so finding a single closing
    // bracket is not enough: each $( needs its own end.
    EXPECT_FALSE(refs_terminated("a $(A"));
    EXPECT_FALSE(refs_terminated("$(A) $("));
}

TEST(dryrun_macros, expanded_with_the_values_in_force_where_a_line_is_read) {
    // Each line is expanded when it is read. The first rule sees neither OBJS nor LATER and gets
    // no dependencies, and its command is "cc " although FLAGS is set further down. FLAGS=$(FLAGS)
    // -g takes the old value -O and becomes -O -g; expanding it later would make it refer to
    // itself.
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
    // Words are split after expansion: the one reference $(OBJS) gives b two dependencies, while
    // $(T)$(T) has no blank in it and gives the single target t.objt.obj. The macro OBJS itself
    // keeps its two inner blanks.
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
        {"every malformed line, in order", "\tcmd\nA B=c\na: b\n\tok\nnoform\n\tcc $(X\nx: $(Y\n",
         "line 1: command line before any rule; line 2: blank in a macro name; "
         "line 5: line is not a comment, macro definition, rule or command; line 7: unterminated $( reference"},
        {"commands under a malformed rule line are left out, not faults of their own",
         "noform\n\tone\n\n\ttwo $(X\na: b\n\tthree\n\tfour $(Y\n",
         "line 1: line is not a comment, macro definition, rule or command; line 7: unterminated $( reference"},
        {"a malformed macro line keeps the rule of its commands", "a: b\nA B=c\n\tcmd\n\t$(\n",
         "line 2: blank in a macro name; line 4: unterminated $( reference"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(parsed(r.text), r.failure);
    }
}

TEST(dryrun_parse, commands_of_a_second_rule_are_noted_not_added) {
    makefile_model model;
    std::vector<makefile_fault> faults;
    // Reading succeeds: commands in two rules are no syntax fault. The parser only records where
    // they stand, and command_listing later refuses the makefile.
    ASSERT_TRUE(parse_makefile("a: b\n\tone\na: c\n\ttwo\na: d\n\tthree\n", model, faults));
    ASSERT_EQ(model.rules.size(), 1u);
    EXPECT_EQ(model.rules[0].commands, std::vector<std::string>{"one"});
    EXPECT_EQ(model.rules[0].commands_from, 1);
    EXPECT_EQ(model.rules[0].commands_again, 3);
}

TEST(dryrun_parse, names_keep_the_line_of_their_rule) {
    makefile_model model;
    std::vector<makefile_fault> faults;
    ASSERT_TRUE(parse_makefile("# c\r\na: b \\\r\n\t c\r\n\r\nA: d\r\n", model, faults));
    ASSERT_EQ(model.rules.size(), 1u);
    EXPECT_EQ(model.rules[0].target.line, 2);
    std::vector<int> lines;
    for (const name_at& dep : model.rules[0].deps) lines.push_back(dep.line);
    EXPECT_EQ(lines, (std::vector<int>{2, 2, 5}));
}

TEST(dryrun_names, what_dos_can_hold) {
    struct row {
        const char* name;
        const char* fault;
    };
    // The limits are tried on both sides: 12345678.123 just fits, 123456789.c is one character too
    // long. Each part of a path is held to them, so a long folder name is refused even before a
    // short file name. Both kinds of slash separate parts, and a leading backslash or a ".." is
    // accepted, but two backslashes in a row leave an empty folder name between them.
    const row rows[] = {
        {"main.c", ""},
        {"MAKEFILE.MAK", ""},
        {"12345678.123", ""},
        {"noext", ""},
        {"a#b.c", ""},
        {"x-y_z~1.$$$", ""},
        {"C:\\TC\\LIB\\mylib.lib", ""},
        {"..\\src/util.c", ""},
        {"\\TC\\INCLUDE\\stdio.h", ""},
        {"123456789.c", "more than 8 characters before the dot"},
        {"longername", "more than 8 characters before the dot"},
        {"main.cpp", ""},
        {"main.text", "more than 3 characters after the dot"},
        {"verylongdir\\x.c", "more than 8 characters before the dot"},
        {"a.b.c", "more than one dot"},
        {".c", "nothing before the dot"},
        {"a+b.c", "a character DOS refuses"},
        {"a;b", "a character DOS refuses"},
        {"w?.c", "a character DOS refuses"},
        {"x.c[1]", "a character DOS refuses"},
        {"a\x01.c", "a character DOS refuses"},
        {"C:", "no file name"},
        {"dir\\", "no file name"},
        {"a\\\\b.c", "an empty folder name"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // An empty text means the name is fine; otherwise the text is the reason, which the
        // refusals of command_listing repeat after "is not a DOS file name:".
        EXPECT_EQ(dos_name_fault(r.name), r.fault);
    }
    // A drive or a leading backslash puts a name outside. Climbing with ".." does not count,
    // although it also leaves the folder.
    EXPECT_TRUE(outside_the_folder("C:\\TC\\LIB\\x.lib"));
    EXPECT_TRUE(outside_the_folder("\\x.c"));
    EXPECT_FALSE(outside_the_folder("..\\x.c"));
    EXPECT_FALSE(outside_the_folder("x.c"));
}

// For texts that are expected to read. The check cannot be a fatal one, as those need a function
// without a return value, so the faults are printed and the test goes on with whatever model there
// is.
makefile_model model_of(const std::string& text) {
    makefile_model model;
    std::vector<makefile_fault> faults;
    EXPECT_TRUE(parse_makefile(text, model, faults)) << faults_text(faults);
    return model;
}

// Files and their times for command_listing: "name=time" words.
file_times files_of(const std::vector<std::string>& entries) {
    file_times files;
    for (const std::string& e : entries) {
        const std::size_t eq = e.find('=');
        // Keys are upper case, so that util.h in a makefile and UTIL.H on disk are one file. A
        // later entry for the same name replaces an earlier one.
        files[dos::ascii_upper(e.substr(0, eq))] = std::stoll(e.substr(eq + 1));
    }
    return files;
}

// The demo project's sources, all older than anything made from them.
const std::vector<std::string> demo_sources = {"main.c=10", "defs.h=10", "main.h=10", "util.c=10",
                                               "util.h=10", "io.c=10",   "other.obj=10",
                                               "C:\\TC\\LIB\\mylib.lib=0"};

// Because b is added at the end and files_of lets the last entry win, a row can take a full set of
// files and change one time: adding util.h=21 overrides the util.h=10 of the sources.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(dryrun_order, only_what_is_out_of_date_in_dependency_order) {
    struct row {
        const char* name;
        std::string text;
        std::string goal;
        std::vector<std::string> files;
        std::vector<std::string> commands;
        bool up_to_date;
    };
    // base is needed by left and by right but must run once, with both of its commands together.
    // right names left as LEFT, to check that dependencies match targets without regard to case.
    // unrelated is not reached from top, so its command must not appear in the rows.
    const std::string diamond =
        "top: left right shared.h\n\tmake top\n"
        "left: base\n\tmake left\n"
        "right: base LEFT\n\tmake right\n"
        "base: base.c\n\tmake base\n\tmake base again\n"
        "unrelated: base\n\tmake unrelated\n";
    const std::vector<std::string> diamond_sources = {"base.c=10", "shared.h=10"};
    const std::vector<std::string> diamond_made = {"base=20", "left=20", "right=20", "top=20"};
    // The program is ten units newer than its objects, which leaves room for times in between. An
    // object of time 31 is newer than the program, and a header of time 21 is newer than the
    // objects alone.
    const std::vector<std::string> demo_made = {"main.obj=20", "util.obj=20", "io.obj=20", "demo.exe=30"};
    // A remade target counts as newer than anything that depends on it, whatever its recorded
    // time. With util.h=21, util.obj=20 is out of date and is compiled; demo.exe=30 is newer than
    // the header but is linked all the same. The row of the rule without commands goes further: c
    // is missing and is made, b has nothing to run but passes the change on, and a is remade
    // although a and b are both of time 5. Equal times alone do not make a target out of date.
    const row rows[] = {
        {"the tool's makefile, nothing made yet", demo_makefile, "", demo_sources, demo_commands, false},
        {"the tool's makefile, CRLF", crlf(demo_makefile), "", demo_sources, demo_commands, false},
        {"the tool's makefile, all made", demo_makefile, "", plus(demo_sources, demo_made), {}, true},
        {"one source newer than its object: it and the link",
         demo_makefile, "", plus(plus(demo_sources, demo_made), {"util.h=21"}),
         {"tcc -c -ms  util.c", "tlink  @makefile.rsp"}, false},
        {"an object newer than the program: the link alone",
         demo_makefile, "", plus(demo_sources, {"main.obj=20", "util.obj=20", "io.obj=31", "demo.exe=30"}),
         {"tlink  @makefile.rsp"}, false},
        {"an object missing: it and the link",
         demo_makefile, "", plus(demo_sources, {"main.obj=20", "util.obj=20", "demo.exe=30"}),
         {"tcc -c -ms  io.c", "tlink  @makefile.rsp"}, false},
        {"a prebuilt object newer than the program: the link alone",
         demo_makefile, "", plus(plus(demo_sources, demo_made), {"other.obj=31"}),
         {"tlink  @makefile.rsp"}, false},
        {"a file of the same time as its target is not newer",
         demo_makefile, "", plus(plus(demo_sources, demo_made), {"io.c=20"}), {}, true},
        {"a diamond runs its base once", diamond, "", diamond_sources,
         {"make base", "make base again", "make left", "make right", "make top"}, false},
        {"a base remade remakes all that rests on it", diamond, "",
         plus(plus(diamond_sources, diamond_made), {"base.c=21"}),
         {"make base", "make base again", "make left", "make right", "make top"}, false},
        {"the goal names a rule without regard to case", diamond, "RIGHT", diamond_sources,
         {"make base", "make base again", "make left", "make right"}, false},
        {"the first rule is the goal even when defined before its dependencies",
         "z: y\n\tmake z\ny: x\n\tmake y\nx:\n\tmake x\n", "", {}, {"make x", "make y", "make z"}, false},
        {"a rule without commands passes on that it was out of date",
         "a: b\n\tmake a\nb: c\nc:\n\tmake c\n", "", {"a=5", "b=5"}, {"make c", "make a"}, false},
        {"a goal without a rule that is a file", diamond, "shared.h", diamond_sources, {}, true},
        {"no rules at all", "# only\nA=1\n", "", {}, {}, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const listing result = command_listing(model_of(r.text), r.goal, files_of(r.files));
        // The refusals are compared as text first, so that when a row is refused the reason shows
        // beside the missing commands.
        EXPECT_EQ(faults_text(result.refusals), "");
        EXPECT_TRUE(result.notes.empty());
        EXPECT_EQ(result.commands, r.commands);
        EXPECT_EQ(result.up_to_date, r.up_to_date);
    }
}

TEST(dryrun_order, stops_where_dos_make_would) {
    struct row {
        const char* name;
        std::string text;
        std::string goal;
        std::vector<std::string> files;
        std::string refusals;  // as faults_text writes them
    };
    const std::string typo = "demo.exe: main.obj\n\tlink\n\nmain.obj: mian.c\n\ttcc mian.c\n";
    const row rows[] = {
        {"a source that is not there", typo, "", {"main.c=1"}, "line 4: mian.c is neither a file nor a target"},
        {"the tool's makefile without a prebuilt object", demo_makefile, "",
         {"main.c=1", "defs.h=1", "main.h=1", "util.c=1", "util.h=1", "io.c=1", "C:\\TC\\LIB\\mylib.lib=0"},
         "line 9: other.obj is neither a file nor a target"},
        {"an assembler rule with a made-up source", "x.exe: f.asm\n\tlink\nf.asm: f.c f.inc\n", "",
         {"f.asm=1", "f.inc=1"}, "line 3: f.c is neither a file nor a target"},
        {"a dependency on a continued line", "x.exe: a.obj \\\n\t b.obj\n\tlink\n\n\nb.obj: b.c\n", "",
         {"a.obj=1"}, "line 6: b.c is neither a file nor a target"},
        {"a goal that is neither", typo, "nothing.obj", {}, "line 0: nothing.obj is neither a file nor a target"},
        {"a long source name", "a.obj: longername.c\n\ttcc longername.c\n", "", {"longername.c=1"},
         "line 1: longername.c is not a DOS file name: more than 8 characters before the dot"},
        {"a long extension", "x.exe: a.obj\n\tlink\na.obj: a.text\n\ttcc a.text\n", "", {"a.text=1"},
         "line 3: a.text is not a DOS file name: more than 3 characters after the dot"},
        {"a long target", "x.exe: program.objs\n\tlink\n", "", {"program.objs=1"},
         "line 1: program.objs is not a DOS file name: more than 3 characters after the dot"},
        {"a long first target", "longtarget.exe: a.obj\n\tlink\n", "", {"a.obj=1"},
         "line 1: longtarget.exe is not a DOS file name: more than 8 characters before the dot"},
        {"a character DOS refuses", "a.obj: a+b.c\n\ttcc a+b.c\n", "", {"a+b.c=1"},
         "line 1: a+b.c is not a DOS file name: a character DOS refuses"},
        {"two rules of a target with commands", "a.obj: a.c\n\tone\n\nb: c\nA.OBJ: a.h\n\ttwo\n", "",
         {"a.c=1", "a.h=1"}, "line 5: a.obj has commands in two rules (the first at line 1)"},
        {"every target with commands in two rules, a rule line of several among them",
         "x: y\n\tmake x\na b: c\n\tone\nb: d\n\ttwo\nd: e\n\tthree\nd:\n\tfour\n", "", {"y=1"},
         "line 5: b has commands in two rules (the first at line 3); "
         "line 9: d has commands in two rules (the first at line 7)"},
        {"every fault, in line order rather than the order of the walk",
         "x.exe: b.obj longername.obj\n\tlink\nb.obj: b.c\n\ttcc b.c\nlongername.obj: longername.c\n\ttcc\n", "",
         {"longername.c=1"},
         "line 1: longername.obj is not a DOS file name: more than 8 characters before the dot; "
         "line 3: b.c is neither a file nor a target; "
         "line 5: longername.c is not a DOS file name: more than 8 characters before the dot"},
        {"a header missing under two rules, named at each",
         "x.exe: a.obj b.obj\n\tlink\na.obj: a.c defs.h\n\ttcc a.c\nb.obj: b.c defs.h\n\ttcc b.c\n", "",
         {"a.c=1", "b.c=1"},
         "line 3: defs.h is neither a file nor a target; line 5: defs.h is neither a file nor a target"},
        {"a name DOS cannot hold is not also reported missing", "a.obj: longername.c\n\ttcc\n", "", {},
         "line 1: longername.c is not a DOS file name: more than 8 characters before the dot"},
        {"the goal of the command line comes first", "a.obj: a.c\n\tone\n\nb: c\nA.OBJ: a.h\n\ttwo\n", "none.obj",
         {}, "line 0: none.obj is neither a file nor a target; line 5: a.obj has commands in two rules (the first at line 1)"},
        {"a rule out of reach of the goal is not checked", "x: y\n\tmake\nz: missing.c\n\tmake z\n", "", {"y=1"},
         ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const listing result = command_listing(model_of(r.text), r.goal, files_of(r.files));
        EXPECT_EQ(faults_text(result.refusals), r.refusals);
        // A refused makefile lists no commands at all, not even those that could have run before
        // the fault.
        if (!result.refusals.empty()) {
            EXPECT_TRUE(result.commands.empty());
        }
    }
}

TEST(dryrun_order, cycles_are_broken_with_a_note) {
    struct row {
        const char* name;
        const char* text;
        std::vector<std::string> commands;
        std::vector<std::string> notes;
    };
    // The walk goes down from the first rule, and a dependency that leads back to a target still
    // being worked on is dropped. For two rules, a leads to b, and b names a again: that link
    // goes, c is made for b, then b, then a. The note gives the target and the dependency as each
    // is spelt in the makefile, hence x.obj on X.OBJ.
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
        // x.c is there for the first row; the other rows use only names that have rules. No target
        // exists, so each one is out of date and its command must be listed.
        const listing result = command_listing(model_of(r.text), "", files_of({"x.c=1"}));
        EXPECT_EQ(faults_text(result.refusals), "");
        EXPECT_EQ(result.commands, r.commands);
        EXPECT_EQ(result.notes, r.notes);
    }
}

TEST(dryrun_order, hundred_thousand_rule_chain_needs_no_deep_stack) {
    // m0 depends on m1, ... on m99999, which depends on m0: one long chain
    // closed into a ring, so the cycle is found at the full depth too.
    constexpr int count = 100000;
    std::string text;
    std::vector<std::string> sources;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // The remainder closes the ring: the last rule, with i = 99999, depends on m0.obj. Each
        // rule also spans two lines, so the chain tries continuation and CRLF at this size as
        // well.
        text += "m" + n + ".obj: m" + std::to_string((i + 1) % count) + ".obj \\\r\n\t m" + n + ".c\r\n\ttcc -c m" +
                n + ".c\r\n\r\n";
        // Only the .c files exist. Every object is missing, so all the rules have to run.
        sources.push_back("m" + n + ".c=1");
    }
    const makefile_model model = model_of(text);
    ASSERT_EQ(model.rules.size(), static_cast<std::size_t>(count));
    const listing result = command_listing(model, "", files_of(sources));
    ASSERT_EQ(faults_text(result.refusals), "");
    // Fatal, because the checks below read the first, second and last command and must not do so
    // on a shorter list.
    ASSERT_EQ(result.commands.size(), static_cast<std::size_t>(count));
    // The deepest rule comes first. m99999 loses its dependency on m0, which is still in progress,
    // so it is the first that can be made, and the order then runs back up to m0.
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
    // The first word that is not an option is the goal, and further ones, such as "more", are
    // passed over. The makefile name may be joined to -f or follow as the next argument. Without
    // -f the name is MAKEFILE.MAK, and an empty goal leaves the choice to the first rule.
    const row rows[] = {
        {"no arguments", {}, "MAKEFILE.MAK", ""},
        {"the tool's argument", {"-fMAKEFILE.MAK"}, "MAKEFILE.MAK", ""},
        {"-f with a separate name", {"-f", "other.mak"}, "other.mak", ""},
        {"ignored options and a goal",
         {"-s", "-DDEBUG", "-Iinc", "-UFOO", "-a", "-n", "-fX.MAK", "main.obj", "more"}, "X.MAK", "main.obj"},
        {"the last -f counts", {"-fa", "-fb"}, "b", ""},
        {"only the syntax", {"--syntax-only", "-fa"}, "a", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        make_args out;
        std::string error;
        ASSERT_TRUE(parse_args(r.args, out, error)) << error;
        EXPECT_EQ(out.makefile, r.makefile);
        EXPECT_EQ(out.goal, r.goal);
        // Worked out from the row itself: only the one with --syntax-only as the first of two
        // arguments expects the flag, and all the others check that it stays off.
        EXPECT_EQ(out.syntax_only, r.args.size() == 2 && r.args[0] == "--syntax-only");
    }
    make_args out;
    std::string error;
    // -f as the last argument has no name to take. That is an error rather than a return to the
    // default makefile.
    EXPECT_FALSE(parse_args({"-s", "-f"}, out, error));
    EXPECT_EQ(error, "option -f needs a makefile name");
}

// Whole runs, in a temporary folder of their own.
using dryrun_run = temp_dir_test;

// Expected before the commands whenever there are any; each of them follows on a line of its own
// behind a tab.
const std::string header = "MAKE.EXE stand-in: nothing is run; these commands would be:\n";

// Writes the demo project's sources (empty) into the current folder.
void write_demo_sources() {
    for (const char* name : {"main.c", "defs.h", "main.h", "util.c", "util.h", "io.c", "other.obj"})
        write_file(name, "");
}

// Sets the time a file was last written to seconds after now.
void set_age(const std::string& name, int seconds) {
    namespace fs = std::filesystem;
    // Counted from now, so that a positive number makes a file newer than the sources just
    // written. The tests use steps of ten seconds, well over the two seconds in which DOS counts
    // file times, so rounding cannot make two of them equal.
    fs::last_write_time(name, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
}

TEST_F(dryrun_run, lists_the_tools_makefile_and_one_goal) {
    write_file("MAKEFILE.MAK", crlf(demo_makefile));
    write_demo_sources();
    run_output run = run_standin_make({"-s", "-fMAKEFILE.MAK"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, header +
                           "\ttcc -c -ms  main.c\n"
                           "\ttcc -c -ms  util.c\n"
                           "\ttcc -c -ms  io.c\n"
                           "\ttlink  @makefile.rsp\n");
    EXPECT_EQ(run.err, "");

    // The goal in capitals finds the rule for util.obj. Only what that target needs is listed, so
    // the other compiles and the link are absent.
    run = run_standin_make({"-f", "MAKEFILE.MAK", "UTIL.OBJ"});
    EXPECT_EQ(run.out, header + "\ttcc -c -ms  util.c\n");
}

TEST_F(dryrun_run, by_the_files_times) {
    write_file("MAKEFILE.MAK", crlf(demo_makefile));
    write_demo_sources();
    // One object is written in capitals although the makefile names it in small letters: the
    // lookup on disk must find it, or main.c would be compiled again.
    for (const char* made : {"MAIN.OBJ", "util.obj", "io.obj"}) {
        write_file(made, "");
        set_age(made, 10);
    }
    write_file("DEMO.EXE", "");
    set_age("DEMO.EXE", 20);
    EXPECT_EQ(run_standin_make({"-fMAKEFILE.MAK"}).out, "MAKE.EXE stand-in: demo.exe is up to date\n");

    // util.h is now newer than util.obj and also than DEMO.EXE. Just the one source that includes
    // it in its rule is compiled, and the program is linked after it.
    set_age("util.h", 30);
    const run_output run = run_standin_make({"-fMAKEFILE.MAK"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, header + "\ttcc -c -ms  util.c\n\ttlink  @makefile.rsp\n");
}

TEST_F(dryrun_run, finds_the_makefile_without_regard_to_case) {
    write_file("makefile.mak", "a: b\n\tlower\n");
    // Without this file the run would stop at a missing dependency. a itself is not written, so
    // its command is listed and shows which makefile was read.
    write_file("b", "");
    EXPECT_EQ(run_standin_make({"-fMAKEFILE.MAK"}).out, header + "\tlower\n");

    // Two names that differ only in case can be one file only where the file
    // system tells them apart (not on Windows).
    if (std::filesystem::exists("MAKEFILE.mak")) GTEST_SKIP() << "this file system ignores case";
    write_file("MAKEFILE.mak", "a: b\n\tmixed\n");  // the first in byte order of the two
    // Neither file has exactly this spelling, so the choice falls to byte order, where a capital A
    // comes before a small one.
    EXPECT_EQ(run_standin_make({"-fMakefile.Mak"}).out, header + "\tmixed\n");
    EXPECT_EQ(run_standin_make({"-fmakefile.mak"}).out, header + "\tlower\n");  // an exact name comes first
}

TEST_F(dryrun_run, one_fault_gives_one_line_and_status_one) {
    write_file("BAD.MAK", "# head\r\n\tcmd\r\n");
    write_file("TYPO.MAK", "x.exe: x.obj\r\n\tlink\r\n\r\nx.obj: y.c\r\n\ttcc y.c\r\n");
    write_file("LONG.MAK", "x.obj: longername.c\r\n\ttcc longername.c\r\n");
    write_file("longername.c", "");
    write_file("TWICE.MAK", "x.obj: x.c\r\n\ttcc x.c\r\nx.obj: x.h\r\n\ttcc again\r\n");
    write_file("x.c", "");
    write_file("x.h", "");
    // A folder by the makefile's name exists but cannot be read as one, and must give the same
    // message as a missing file.
    std::filesystem::create_directory("DIR.MAK");
    struct row {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    // A fault in the goal has no line, so its message has the makefile's name alone: "TYPO.MAK:
    // z.obj". In that row the misspelt y.c is not reported, as the walk never gets to its rule.
    const row rows[] = {
        {"malformed", {"-fBAD.MAK"}, "BAD.MAK line 2: command line before any rule"},
        {"missing", {"-fNONE.MAK"}, "cannot open makefile NONE.MAK"},
        {"a directory", {"-fDIR.MAK"}, "cannot open makefile DIR.MAK"},
        {"-f without a name", {"-f"}, "option -f needs a makefile name"},
        {"a prerequisite that is not there", {"-fTYPO.MAK"}, "TYPO.MAK line 4: y.c is neither a file nor a target"},
        {"a goal that is not there", {"-fTYPO.MAK", "z.obj"}, "TYPO.MAK: z.obj is neither a file nor a target"},
        {"a name DOS cannot hold", {"-fLONG.MAK"},
         "LONG.MAK line 1: longername.c is not a DOS file name: more than 8 characters before the dot"},
        {"two rules with commands", {"-fTWICE.MAK"},
         "TWICE.MAK line 3: x.obj has commands in two rules (the first at line 1)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const run_output run = run_standin_make(r.args);
        EXPECT_EQ(run.status, 1);
        // Nothing goes to standard output on a failure, not even the heading, so a faulty makefile
        // cannot be taken for one with an empty list.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "MAKE.EXE stand-in: " + r.message + "\n");
    }
    // Asked for the syntax alone, a makefile that reads passes whatever its
    // files; one that does not still fails.
    for (const char* name : {"TYPO.MAK", "LONG.MAK", "TWICE.MAK"}) {
        SCOPED_TRACE(name);
        const run_output run = run_standin_make({"--syntax-only", std::string("-f") + name});
        EXPECT_EQ(run.status, 0);
        // Joined so that one check covers both streams: a makefile that reads is passed over in
        // silence, without commands and without the faults a full run would report.
        EXPECT_EQ(run.out + run.err, "");
    }
    EXPECT_EQ(run_standin_make({"--syntax-only", "-fBAD.MAK"}).status, 1);
}

TEST_F(dryrun_run, every_fault_on_a_line_of_its_own_in_line_order) {
    // A misspelt dependency, a missing source and a name beyond 8.3; then
    // the same with two malformed lines, which are named alone, since the
    // rules they leave incomplete would only repeat them.
    const std::string faulty =
        "x.exe: a.obj longername.obj\r\n\tlink\r\n"
        "a.obj: a.c deffs.h\r\n\ttcc a.c\r\n"
        "longername.obj: b.c\r\n\ttcc b.c\r\n";
    write_file("FAULTS.MAK", faulty);
    write_file("BROKEN.MAK", faulty + "hello\r\n\tcmd\r\nc.obj: $(C\r\n");
    write_file("a.c", "");
    const std::string p = "MAKE.EXE stand-in: ";
    run_output run = run_standin_make({"-fFAULTS.MAK"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, p + "FAULTS.MAK line 1: longername.obj is not a DOS file name: more than 8 characters before the dot\n" +
                           p + "FAULTS.MAK line 3: deffs.h is neither a file nor a target\n" +
                           p + "FAULTS.MAK line 5: b.c is neither a file nor a target\n");
    run = run_standin_make({"-fBROKEN.MAK"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, p + "BROKEN.MAK line 7: line is not a comment, macro definition, rule or command\n" +
                           p + "BROKEN.MAK line 9: unterminated $( reference\n");
}

TEST_F(dryrun_run, file_times_are_found_the_dos_way_in_dos_steps) {
    write_file("Mixed.C", "");
    // An offset that is odd on purpose, though the time it is added to may be anything. What the
    // test relies on is that the result comes out in whole steps of two seconds.
    set_age("Mixed.C", 61);
    std::filesystem::create_directory("SUB.DIR");
    // Starts odd, so that a call which returned true without setting it would fail the check for
    // an even number below.
    std::int64_t seconds = 1;
    EXPECT_TRUE(dos::file_time("MIXED.C", seconds));
    EXPECT_EQ(seconds % 2, 0);
    std::int64_t again = 1;
    EXPECT_TRUE(dos::file_time("mixed.c", again));
    EXPECT_EQ(again, seconds);
    EXPECT_FALSE(dos::file_time("none.c", seconds));
    // The folder SUB.DIR matches the name without regard to case but is no file, so it has no file
    // time to give.
    EXPECT_FALSE(dos::file_time("sub.dir", seconds));
}

TEST_F(dryrun_run, a_cycle_is_noted_and_still_succeeds) {
    write_file("CYCLE.MAK", "a: b\n\tmake a\nb: a\n\tmake b\n");
    const run_output run = run_standin_make({"-fCYCLE.MAK"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, header + "\tmake b\n\tmake a\n");
    // The note goes to the error stream while the commands go to standard output, and the status
    // stays 0. Text on the error stream is therefore no sign of failure by itself.
    EXPECT_EQ(run.err, "MAKE.EXE stand-in: circular dependency of b on a dropped\n");
}

}  // namespace
}  // namespace prjgen::dryrun
