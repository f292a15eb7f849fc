/*
 * Turns project text into a target list and compares the list, the return code and the stderr
 * output. The build helper runs start_list, name_executable and build_targets in that order, stops
 * at the first nonzero code and flattens the nodes into strings. The tables cover naming and
 * completion of targets, the limits on line and name length, and a failure at successive
 * allocations. The heap limit outlives a call, so the tests that set it also have to lift it.
 */
#include "convert/target_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_fixture.h"

namespace prjgen {
namespace {

using chains = std::vector<std::string>;

// One line per node of the target list: its name, a colon, then the names of
// its dependency chain, each after a space.
struct built {
    // The first nonzero code of the three steps, or 0; list stays empty unless it is 0.
    int rc;
    chains list;
    std::string err;
};

// The text is taken by value, so build_targets works on a copy and the caller's row stays as it
// was. One capture must end before the next begins, which is why both halves sit in this function.
built build(std::string text, const std::string& project = "DEMO.PRJ") {
    ::testing::internal::CaptureStderr();
    target_list list;
    int rc = start_list(list);
    if (rc == 0) rc = name_executable(list, project);
    if (rc == 0) rc = build_targets(list, text, project);
    // Ends the capture before the list is walked, so err holds what the three steps printed and
    // nothing later.
    built b{rc, {}, ::testing::internal::GetCapturedStderr()};
    if (rc == 0) {
        for (const node* n = list.first; n; n = n->next) {
            // Names are copied into strings, so the result does not point into the list, which
            // goes out of scope here.
            std::string line = std::string(n->name) + ":";
            for (const node* d = n->deps; d; d = d->next) line += " " + std::string(d->name);
            b.list.push_back(line);
        }
    }
    return b;
}

struct list_row {
    const char* what;
    std::string text;
    chains expected;
};

// A bare word becomes a .c target, and the executable lists a .c target as .obj: "main (defs.h)"
// gives main.obj in demo.exe and main.c with main.c and defs.h. A .c target gets its own source in
// front even if it is named already. Another target gets one only when it has dependencies and
// none of them is a .c file: gamma.obj with gamma.h gains gamma.c, x.obj with y.c gains nothing,
// and mylib.lib alone stays empty.
TEST(target_list, builds_and_completes) {
    const list_row rows[] = {
        {"the demo project", testing_support::demo_project,
         {"demo.exe: main.obj util.obj io.obj mylib.lib other.obj", "main.c: main.c defs.h main.h",
          "util.c: util.c util.h", "io.c: io.c", "mylib.lib:", "other.obj:"}},
        {"last line a module without dependencies and without a line feed",
         "main (defs.h)\nutil",
         {"demo.exe: main.obj util.obj", "main.c: main.c defs.h", "util.c: util.c"}},
        {".obj target with a .c dependency", "x.obj (y.c, x.h)\n", {"demo.exe: x.obj", "x.obj: y.c x.h"}},
        {".obj target gains its source", "gamma.obj (gamma.h)\n",
         {"demo.exe: gamma.obj", "gamma.obj: gamma.c gamma.h"}},
        {"other extension gains a source", "z.asm (z.inc)\n", {"demo.exe: z.asm", "z.asm: z.c z.inc"}},
        {"own source in front although named", "alpha (alpha.c, beta.h)\nnext\n",
         {"demo.exe: alpha.obj next.obj", "alpha.c: alpha.c alpha.c beta.h", "next.c: next.c"}},
        {"another .c is not the own source", "alpha (other.c)\n",
         {"demo.exe: alpha.obj", "alpha.c: alpha.c other.c"}},
        {"upper case in", "Main (Defs.H)\nUTIL.C\nMyLib.LIB\nIO.ASM (IO.INC)\n",
         {"demo.exe: main.obj util.obj mylib.lib io.asm", "main.c: main.c defs.h", "util.c: util.c",
          "mylib.lib:", "io.asm: io.c io.inc"}},
        {"a tab belongs to the word", "main\t(defs.h)\n",
         {"demo.exe: main\t.obj", "main\t.c: main\t.c defs.h"}},
        {"a comma separates", "util,extra (u.h)\n", {"demo.exe: util.obj", "util.c: util.c extra u.h"}},
        {"a line beginning with a parenthesis", "(defs.h)\nmain\n",
         {"demo.exe: defs.h main.obj", "defs.h:", "main.c: main.c"}},
        {"an executable target", "main\ntool.exe (tool.obj, x.lib)\n",
         {"demo.exe: main.obj tool.exe", "main.c: main.c", "tool.exe: tool.c tool.obj x.lib"}},
        {"lines without words are passed over",
         "\n  \n(,)\nmain (a.h)\n\n ( , ) \n\nb.h\nutil\n\n)\n",
         {"demo.exe: main.obj b.h util.obj", "main.c: main.c a.h", "b.h:", "util.c: util.c"}},
        {"empty project", "", {"demo.exe:"}},
        {"empty lines only", "\n\n \n", {"demo.exe:"}},
    };
    for (const list_row& r : rows) {
        SCOPED_TRACE(r.what);
        built b = build(r.text);
        // A failed row ends the whole test here, since its empty list would only add a second,
        // misleading difference.
        ASSERT_EQ(b.rc, 0) << b.err;
        EXPECT_EQ(b.list, r.expected);
        EXPECT_EQ(b.err, "");
    }
}

TEST(target_list, lines_without_words_keep_the_current_target) {
    // "b.h" names a target of its own; the empty lines around it change nothing.
    built b = build("main (a.h)\n\n\nb.h (c.h)\n\n");
    ASSERT_EQ(b.rc, 0);
    EXPECT_EQ(b.list, (chains{"demo.exe: main.obj b.h", "main.c: main.c a.h", "b.h: b.c c.h"}));
}

// A physical line is read in pieces of at most 255 characters; the first word
// of the second piece starts a target of its own, even in the middle of a word.
TEST(target_list, long_line_is_split_into_pieces) {
    std::string line = "bigg";
    std::string first_deps;
    // Each word takes six characters with its space, so the last 'h' of h51.h is character 256,
    // one past the first piece.
    for (int i = 10; i <= 51; ++i) line += " h" + std::to_string(i) + ".h";  // 4 + 42 * 6 = 256
    ASSERT_EQ(line.size(), 256u);
    line += " (t10.h, t11.h, t12.h, t13.h, t14.h, t15.h)\n";
    ASSERT_EQ(line.size(), 300u);
    // Stops at 50 because h51.h is cut: the first piece ends in "h51." and the second begins with
    // "h", which becomes the target h.c with the t files as its dependencies.
    for (int i = 10; i <= 50; ++i) first_deps += " h" + std::to_string(i) + ".h";

    built b = build(line + "last\n");
    ASSERT_EQ(b.rc, 0) << b.err;
    EXPECT_EQ(b.list, (chains{"demo.exe: bigg.obj h.obj last.obj", "bigg.c: bigg.c" + first_deps + " h51.",
                              "h.c: h.c t10.h t11.h t12.h t13.h t14.h t15.h", "last.c: last.c"}));
}

TEST(target_list, long_names) {
    // The limit applies to the finished name, not to the word as typed: 78 characters plus ".c"
    // make 80 and fail, while 77 plus ".c" fit but fail as 81 once the object name is formed.
    const std::string w77(77, 'a'), w78(78, 'b'), w79(79, 'c'), w80(80, 'd');
    const std::string h79 = std::string(77, 'e') + ".h";
    const std::string c79 = std::string(77, 'f') + ".c";
    const std::string suffix = "... (a name holds at most 79 characters)\n";
    // The message shows the first 60 characters of the completed name, so the extension that made
    // it too long is not visible in it.
    auto message = [&](const std::string& name) { return "Name too long in DEMO.PRJ: " + name.substr(0, 60) + suffix; };

    // Names of 79 characters fit.
    built ok = build("x (" + w79 + ")\n" + h79 + "\n");
    ASSERT_EQ(ok.rc, 0) << ok.err;
    EXPECT_EQ(ok.list, (chains{"demo.exe: x.obj " + h79, "x.c: x.c " + w79, h79 + ":"}));

    struct row {
        const char* what;
        std::string text, err;
    } rows[] = {
        {"a dependency of 80", "x (" + w80 + ")\n", message(w80)},
        {"a target of 80", w80 + "\n", message(w80)},
        {"a module that the default extension makes 80 long", w78 + "\n", message(w78 + ".c")},
        {"a module whose object name is too long", w77 + "\n", message(w77 + ".obj")},
        {"a .c target whose object name is too long", c79 + " (x.h)\n", message(std::string(77, 'f') + ".obj")},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        built b = build(r.text);
        EXPECT_EQ(b.rc, convert_bad_name);
        EXPECT_EQ(b.err, r.err);
    }
}

TEST(target_list, names_the_executable_after_the_project) {
    // The name is lowered and cut at its first '.', so the "Proj" part is lost.
    built b = build("", "My.Proj.PRJ");
    ASSERT_EQ(b.rc, 0);
    EXPECT_EQ(b.list, chains{"my.exe:"});

    b = build("", std::string(75, 'P') + ".PRJ");  // 79 characters as demo.exe
    ASSERT_EQ(b.rc, 0);
    EXPECT_EQ(b.list, chains{std::string(75, 'p') + ".exe:"});

    // 76 characters plus ".exe" make 80, one too many; name_executable fails and no target is
    // read.
    b = build("", std::string(76, 'P') + ".PRJ");
    EXPECT_EQ(b.rc, convert_bad_name);
    EXPECT_EQ(b.err, "Name too long in " + std::string(76, 'P') + ".PRJ: " + std::string(60, 'p') +
                         "... (a name holds at most 79 characters)\n");
}

// Lifts the limit after the test however it ends, so that it cannot reach a later test in the same
// process.
struct target_list_heap : ::testing::Test {
    void TearDown() override { dos::set_heap_limit(-1); }
};

// Each row lets that many allocations succeed; the next one fails.
TEST_F(target_list_heap, allocation_failures) {
    const std::string no_memory = "Can not allocate memory";
    const std::string two = "main (defs.h)\nutil\n";
    struct row {
        const char* what;
        std::string text;
        long limit;
        int rc;
        std::string err;
    } rows[] = {
        {"executable node", two, 0, convert_no_memory, no_memory},
        {"first word", two, 1, convert_no_memory, ""},
        {"dependency word", two, 2, convert_no_memory, ""},
        {"next target's word", two, 3, convert_no_memory, ""},
        {"completing main.c", two, 4, convert_no_memory, no_memory},
        {"completing the last target", two, 5, convert_no_memory, no_memory},
        {"the executable's first object", two, 6, convert_no_memory, no_memory},
        {"the executable's last object", two, 7, convert_no_memory, no_memory},
        {"enough", two, 8, convert_ok, ""},
        {"an own source for a target with dependencies", "gamma.obj (gamma.h)\n", 4, convert_no_memory, no_memory},
        {"enough for the own source", "gamma.obj (gamma.h)\n", 5, convert_ok, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        dos::set_heap_limit(r.limit);
        built b = build(r.text);
        // Lifted before the checks, so the limit covers the build alone.
        dos::set_heap_limit(-1);
        EXPECT_EQ(b.rc, r.rc);
        EXPECT_EQ(b.err, r.err);
    }
}

}  // namespace
}  // namespace prjgen
