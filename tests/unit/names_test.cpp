#include "convert/names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace prjgen {
namespace {

struct ext_row {
    const char* name;
    const char* ext;
    const char* default_result;
    const char* force_result;
};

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

// The string and the buffer forms of default_ext must agree on every row.
TEST(names, default_and_force_ext) {
    for (const ext_row& r : ext_rows) {
        SCOPED_TRACE(std::string(r.name) + " + " + r.ext);
        std::string s = r.name;
        EXPECT_EQ(&default_ext(s, r.ext), &s);
        EXPECT_EQ(s, r.default_result);
        s = r.name;
        EXPECT_EQ(force_ext(s, r.ext), r.force_result);

        char buf[80];
        std::strcpy(buf, r.name);
        EXPECT_EQ(default_ext(buf, sizeof buf, r.ext), buf);
        EXPECT_STREQ(buf, r.default_result);
    }
}

// A result of 79 characters fits an 80-byte buffer; one of 80 is refused and
// leaves the name as it was.
TEST(names, buffer_forms_refuse_overflow) {
    char buf[80];
    std::string n77(77, 'a'), n78(78, 'a');

    std::strcpy(buf, n77.c_str());
    ASSERT_NE(default_ext(buf, sizeof buf, "c"), nullptr);
    EXPECT_EQ(std::strlen(buf), 79u);

    std::strcpy(buf, n78.c_str());
    EXPECT_EQ(default_ext(buf, sizeof buf, "c"), nullptr);
    EXPECT_EQ(buf, n78);
    EXPECT_EQ(default_ext(buf, sizeof buf, ".c"), nullptr);
    EXPECT_EQ(buf, n78);

    // Checked against the size given, not the 80 bytes of a node.
    char small[6] = "ab";
    EXPECT_EQ(default_ext(small, sizeof small, "cd"), small);
    EXPECT_STREQ(small, "ab.cd");
    std::strcpy(small, "ab");
    EXPECT_EQ(default_ext(small, sizeof small, "cde"), nullptr);
    EXPECT_STREQ(small, "ab");
}

TEST(names, case_folding) {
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
