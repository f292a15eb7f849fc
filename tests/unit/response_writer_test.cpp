/*
 * Checks the linker response text written for a single executable node under different settings.
 * Each row sets the memory model, floating-point mode and library folder, builds a one-node list
 * and compares the whole output: startup object, objects, output names, then libraries up to the
 * closing semicolon.
 */
#include "convert/response_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_fixture.h"
#include "node_lists.h"

namespace prjgen {
namespace {

using testing_support::make_list;

TEST(response_writer, variants) {
    // other.obj comes after mylib.lib here, yet it is written among the objects, because objects
    // and libraries are picked out of the chain separately.
    const std::vector<std::string> demo = {"demo.exe", "main.obj", "util.obj", "io.obj", "mylib.lib", "other.obj"};
    struct row {
        const char* what;
        // The model letter ends the names c0, math and c, except that 't' takes c0t with maths and
        // cs. For fp_mode, '\0' gives emu, '-' gives no such library but keeps maths, and '8' or
        // another letter such as 'x' gives fp87.
        char model, fp_mode;
        const char* lib_dir;
        std::vector<std::string> exe;
        std::string expected;
    } rows[] = {
        {"the demo project", 's', '\0', "C:\\TC\\LIB", demo, testing_support::demo_response},
        {"-ml -f87 with LIB=D:\\TC\\LIB", 'l', '8', "D:\\TC\\LIB", demo,
         "D:\\TC\\LIB\\c0l+\nmain.obj+\nutil.obj+\nio.obj+\nother.obj,+\ndemo, demo,+\n"
         "D:\\TC\\LIB\\fp87+\nD:\\TC\\LIB\\mathl+\nD:\\TC\\LIB\\cl+\nD:\\TC\\LIB\\mylib.lib;\n"},
        {"-f-", 's', '-', "C:\\TC\\LIB", {"demo.exe", "main.obj"},
         "C:\\TC\\LIB\\c0s+\nmain.obj,+\ndemo, demo,+\nC:\\TC\\LIB\\maths+\nC:\\TC\\LIB\\cs;\n"},
        {"another -f letter", 's', 'x', "C:\\TC\\LIB", {"demo.exe", "main.obj"},
         "C:\\TC\\LIB\\c0s+\nmain.obj,+\ndemo, demo,+\nC:\\TC\\LIB\\fp87+\nC:\\TC\\LIB\\maths+\nC:\\TC\\LIB\\cs;\n"},
        {"-mt", 't', '\0', "C:\\TC\\LIB", {"demo.exe", "main.obj"},
         "C:\\TC\\LIB\\c0t+\nmain.obj,+\ndemo, demo,+\nC:\\TC\\LIB\\emu+\nC:\\TC\\LIB\\maths+\nC:\\TC\\LIB\\cs;\n"},
        {"-mh", 'h', '\0', "C:\\TC\\LIB", {"demo.exe", "main.obj"},
         "C:\\TC\\LIB\\c0h+\nmain.obj,+\ndemo, demo,+\nC:\\TC\\LIB\\emu+\nC:\\TC\\LIB\\mathh+\nC:\\TC\\LIB\\ch;\n"},
        {"no .obj", 's', '\0', "C:\\TC\\LIB", {"demo.exe", "io.asm", "x.lib"},
         "C:\\TC\\LIB\\c0s,+\ndemo, demo,+\nC:\\TC\\LIB\\emu+\nC:\\TC\\LIB\\maths+\nC:\\TC\\LIB\\cs+\n"
         "C:\\TC\\LIB\\x.lib;\n"},
        {"a folder ending in \\ gets no second one", 's', '\0', "D:\\TC\\LIB\\", {"demo.exe", "main.obj", "x.lib"},
         "D:\\TC\\LIB\\c0s+\nmain.obj,+\ndemo, demo,+\nD:\\TC\\LIB\\emu+\nD:\\TC\\LIB\\maths+\nD:\\TC\\LIB\\cs+\n"
         "D:\\TC\\LIB\\x.lib;\n"},
        {"libraries in chain order", 's', '\0', "L", {"a.b.exe", "b.lib", "x.obj", "a.lib"},
         "L\\c0s+\nx.obj,+\na, a,+\nL\\emu+\nL\\maths+\nL\\cs+\nL\\b.lib+\nL\\a.lib;\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        convert_settings s = default_conversion();
        s.model = r.model;
        s.fp_mode = r.fp_mode;
        s.lib_dir = r.lib_dir;
        auto l = make_list({r.exe});
        // A new sink for each row, since a specification is added after whatever the sink already
        // holds.
        dos::text_out rsp;
        write_response(rsp, s, *l.first);
        EXPECT_EQ(dos::text_of(rsp), r.expected);
    }
}

}  // namespace
}  // namespace prjgen
