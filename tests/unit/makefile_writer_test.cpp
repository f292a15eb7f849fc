/*
 * Runs the makefile writer on target lists built by hand and compares the text it puts out. A list
 * goes through write(), where one call of write_makefile fills two sinks in memory, the makefile
 * and the linker's response file, and both come back as strings. The expected texts fix the
 * header, the command for each kind of node, the order of link specifications and the places where
 * long dependency lines break. The first node of a list is the executable.
 */
#include "convert/makefile_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_fixture.h"
#include "node_lists.h"

namespace prjgen {
namespace {

using testing_support::demo_header;
using testing_support::demo_makefile;
using testing_support::demo_response;
using testing_support::make_list;
using testing_support::node_list;

// Month, day, hour, minute and second are all below ten, so the header's padding with zeros
// matters wherever this default is used.
const dos::date_time march_7{2025, 3, 7, 9, 5, 2};

struct written {
    std::string mk, rsp;
};

// The list has to outlive the call, since its heap holds the nodes. The results are copied into
// strings because both sinks end with this function.
written write(const node_list& l, const convert_settings& s = default_conversion(),
              const dos::date_time& when = march_7, const std::string& project = "DEMO.PRJ") {
    dos::text_out mk, rsp;
    write_makefile(mk, rsp, s, project, "makefile.rsp", when, l.first);
    return {std::string(dos::text_of(mk)), std::string(dos::text_of(rsp))};
}

node_list demo_list() {
    return make_list({{"demo.exe", "main.obj", "util.obj", "io.obj", "mylib.lib", "other.obj"},
                      {"main.c", "main.c", "defs.h", "main.h"},
                      {"util.c", "util.c", "util.h"},
                      {"io.c", "io.c"},
                      {"mylib.lib"},
                      {"other.obj"}});
}

TEST(makefile_writer, demo_project) {
    written w = write(demo_list());
    EXPECT_EQ(w.mk, demo_makefile);
    EXPECT_EQ(w.rsp, demo_response);
}

// An executable without dependencies gets no rule and no link line, just a blank line, and the
// response file stays empty. Later tests use such a node to look at the other rules alone.
TEST(makefile_writer, empty_project) {
    written w = write(make_list({{"demo.exe"}}));
    EXPECT_EQ(w.mk, demo_header + "\n");
    EXPECT_EQ(w.rsp, "");
}

TEST(makefile_writer, header_fields) {
    convert_settings s = default_conversion();
    s.include_dir = "D:\\TC\\INCLUDE";
    s.lib_dir = "/USR/LIB";
    written w = write(make_list({{"x.exe"}}), s, {2009, 1, 2, 3, 4, 5}, "X.PRJ");
    // The date is written month first, with two digits for each field after the year: {2009, 1, 2,
    // 3, 4, 5} becomes 01-02-2009 at 03:04:05. The last of the three closing newlines comes from
    // the executable node, which has no dependencies.
    EXPECT_EQ(w.mk,
              "#\n#\t    P R J G E N - Version " + std::string(version) + "\n#\t    Make/Project: X.PRJ\n"
              "#\tCreated on 01-02-2009 at 03:04:05\n#\nINC=D:\\TC\\INCLUDE\nLIB=/USR/LIB\n\n\n");
}

// The commands, by the extension of the node's own name, with the options as
// stored (each already beginning with a space).
TEST(makefile_writer, commands) {
    convert_settings s = default_conversion();
    s.model = 'l';
    s.tcc_opts = " -DDEBUG -O";
    s.tlink_opts = " /m";
    // One node for each case: main.c becomes the target main.obj; x.obj compiles its two .c
    // dependencies and leaves out x.h; z.asm gets a rule but no command; a.b.c is not taken for a
    // .c file, so it keeps its name and gets no command either.
    node_list l = make_list({{"demo.exe", "main.obj", "x.obj", "z.asm"},
                             {"main.c", "main.c"},
                             {"x.obj", "y.c", "x.h", "w.c"},
                             {"z.asm", "z.c", "z.inc"},
                             {"a.b.c", "a.c"}});
    written w = write(l, s);
    // The doubled spaces belong to the format: one space follows -ml or tlink and the stored
    // options bring their own. With no options, two spaces still stand before the file name.
    EXPECT_EQ(w.mk, demo_header +
                        "demo.exe: main.obj x.obj z.asm\n"
                        "\ttlink  /m @makefile.rsp\n"
                        "\n"
                        "main.obj: main.c\n"
                        "\ttcc -c -ml  -DDEBUG -O main.c\n"
                        "\n"
                        "x.obj: y.c x.h w.c\n"
                        "\ttcc -c -ml  -DDEBUG -O y.c w.c\n"
                        "\n"
                        "z.asm: z.c z.inc\n"
                        "\n"
                        "a.b.c: a.c\n"
                        "\n");

    s = default_conversion();
    s.model = 't';
    w = write(make_list({{"demo.exe"}, {"main.c", "main.c"}}), s);
    EXPECT_EQ(w.mk, demo_header + "\nmain.obj: main.c\n\ttcc -c -mt  main.c\n\n");
}

// A second executable with dependencies gets its own link line naming the
// same response file, and its specification follows the first one there.
TEST(makefile_writer, second_executable) {
    node_list l = make_list({{"demo.exe", "main.obj", "tool.exe"},
                             {"main.c", "main.c"},
                             {"tool.exe", "tool.c", "tool.obj", "x.lib"}});
    written w = write(l);
    EXPECT_EQ(w.mk, demo_header +
                        "demo.exe: main.obj tool.exe\n\ttlink  @makefile.rsp\n\n"
                        "main.obj: main.c\n\ttcc -c -ms  main.c\n\n"
                        "tool.exe: tool.c tool.obj $(LIB)\\x.lib\n\ttlink  @makefile.rsp\n\n");
    // Each specification closes with its own semicolon after its last library. tool.exe is left
    // out of the first one and tool.c out of the second, though both are dependencies in the
    // makefile's rules.
    EXPECT_EQ(w.rsp,
              "C:\\TC\\LIB\\c0s+\nmain.obj,+\ndemo, demo,+\n"
              "C:\\TC\\LIB\\emu+\nC:\\TC\\LIB\\maths+\nC:\\TC\\LIB\\cs;\n"
              "C:\\TC\\LIB\\c0s+\ntool.obj,+\ntool, tool,+\n"
              "C:\\TC\\LIB\\emu+\nC:\\TC\\LIB\\maths+\nC:\\TC\\LIB\\cs+\nC:\\TC\\LIB\\x.lib;\n");
}

// A library folder ending in '\' is joined to a library without a second
// one; the LIB= line keeps the value as given, and the break stays where
// " $(LIB)\" would put it.
TEST(makefile_writer, library_folder_ending_in_backslash) {
    convert_settings s = default_conversion();
    s.lib_dir = "D:\\TC\\LIB\\";
    written w = write(make_list({{"demo.exe", "main.obj", "x.lib"}, {"main.c", "main.c"}}), s);
    EXPECT_NE(w.mk.find("LIB=D:\\TC\\LIB\\\n"), std::string::npos) << w.mk;
    EXPECT_NE(w.mk.find("demo.exe: main.obj $(LIB)x.lib\n"), std::string::npos) << w.mk;
    EXPECT_EQ(w.rsp.substr(0, 14), "D:\\TC\\LIB\\c0s+");
}

// The column counter starts at the length of the node's own name plus 1,
// counts a library's 8 prefix columns only after writing it, and breaks
// before a name that would take it past 60.
TEST(makefile_writer, wrapping) {
    auto h14 = [](int i) { return "headerfile" + std::to_string(i) + ".hh"; };  // 14 characters
    const std::string long_c = "verylongfilename1.c";
    const std::string name52 = std::string(50, 'n') + ".c";
    const std::string lib1 = "graphicslib1.lib", lib2 = "graphicslib2.lib";  // 16 characters

    // A name adds its length plus 1 once it is placed. In the row that restarts at 8, t.c starts
    // the counter at 4 and 50 letters take it to 55; 30 more would make 85, so the line breaks.
    // From 8 the 30 letters lead to 39, 39 + 21 is exactly 60 and fits, and d would then reach 62
    // and breaks.
    struct row {
        const char* what;
        std::vector<std::string> node;
        std::string rule;
    } rows[] = {
        {"a target name that is long",
         {long_c, long_c, h14(1), h14(2), h14(3), h14(4), h14(5), h14(6), h14(7)},
         "verylongfilename1.obj: verylongfilename1.c " + h14(1) + " \\\n\t " + h14(2) + " " + h14(3) + " " +
             h14(4) + " \\\n\t " + h14(5) + " " + h14(6) + " " + h14(7) + "\n"},
        {"a break before the first dependency",
         {name52, "abcdefgh.h", "x.h"},
         std::string(50, 'n') + ".obj: \\\n\t abcdefgh.h x.h\n"},
        {"exactly 60 does not break", {"t.c", std::string(56, 'a')}, "t.obj: " + std::string(56, 'a') + "\n"},
        {"61 breaks", {"t.c", std::string(57, 'a')}, "t.obj: \\\n\t " + std::string(57, 'a') + "\n"},
        {"the counter restarts at 8 after a break",
         {"t.c", std::string(50, 'a'), std::string(30, 'b'), std::string(21, 'c'), "d"},
         "t.obj: " + std::string(50, 'a') + " \\\n\t " + std::string(30, 'b') + " " + std::string(21, 'c') +
             " \\\n\t d\n"},
        {"the library prefix is counted after it is written",
         {"main.c", "main.c", h14(1), h14(2), lib1, lib2},
         "main.obj: main.c " + h14(1) + " " + h14(2) + " $(LIB)\\" + lib1 + " \\\n\t $(LIB)\\" + lib2 + "\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        written w = write(make_list({{"demo.exe"}, r.node}));
        std::string prefix = demo_header + "\n";
        ASSERT_EQ(w.mk.compare(0, prefix.size(), prefix), 0);
        std::string rest = w.mk.substr(prefix.size());
        // Keeps the rule with its closing newline and cuts off the compile command. Without such a
        // command npos + 1 wraps to 0, and the empty string fails the comparison.
        EXPECT_EQ(rest.substr(0, rest.find("\n\ttcc") + 1), r.rule);
    }

    // The library row's first line holds 70 characters before the break.
    written w = write(make_list({{"demo.exe"}, {"main.c", "main.c", h14(1), h14(2), lib1, lib2}}));
    // The counter stands at 44 before lib1, and 44 + 16 is 60, so the name stays on the line
    // although its uncounted prefix carries the text to 70.
    std::size_t start = demo_header.size() + 1;
    EXPECT_EQ(w.mk.find(" \\\n", start) - start, 70u);
}

}  // namespace
}  // namespace prjgen
