/*
 * Checks how a file name gets a default or a forced extension and how its case is folded.
 * default_ext and to_lower change the string they are given and return that same string.
 */
#include "convert/names.h"

#include <gtest/gtest.h>

#include <string>

namespace prjgen {
namespace {

struct ext_row {
    const char* name;
    const char* ext;
    const char* default_result;
    const char* force_result;
};

// Forcing cuts at the first dot, even one in a folder part: a.b.c becomes a.obj, and ..\p1 shrinks
// to .PRJ.
const ext_row ext_rows[] = {
    {"main", "c", "main.c", "main.c"},
    {"main.h", "c", "main.h", "main.c"},
    {"x", ".obj", "x.obj", "x.obj"},
    {"demo.prj", "exe", "demo.prj", "demo.exe"},
    {"a.b.c", ".obj", "a.b.c", "a.obj"},
    {"lib", ".c", "lib.c", "lib.c"},
    {"..\\p1", "PRJ", "..\\p1", ".PRJ"},
    {"MAKEFILE.MAK", ".rsp", "MAKEFILE.MAK", "MAKEFILE.rsp"},
    {"", "c", ".c", ".c"},
};

TEST(names, default_and_force_ext) {
    for (const ext_row& r : ext_rows) {
        SCOPED_TRACE(std::string(r.name) + " + " + r.ext);
        std::string s = r.name;
        EXPECT_EQ(&default_ext(s, r.ext), &s);
        EXPECT_EQ(s, r.default_result);
        s = r.name;
        EXPECT_EQ(force_ext(s, r.ext), r.force_result);
    }
}

TEST(names, case_folding) {
    // The characters [ @ ` { border the ASCII letter ranges; they and the bytes above 0x7f must
    // come through unchanged.
    const std::string in = "MAIN_2.C az[@`{ \x80\xc4\xe4\xff";
    const std::string lower = "main_2.c az[@`{ \x80\xc4\xe4\xff";
    const std::string upper = "MAIN_2.C AZ[@`{ \x80\xc4\xe4\xff";

    std::string s = in;
    EXPECT_EQ(&to_lower(s), &s);
    EXPECT_EQ(s, lower);
    EXPECT_EQ(to_upper(s), upper);
}

}  // namespace
}  // namespace prjgen
