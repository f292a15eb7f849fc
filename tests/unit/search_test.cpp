// Matching names the DOS way, as the directory search does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/host.h"

namespace prjgen::dos {
namespace {

TEST(wildcard, dos_match) {
    struct row {
        const char* pattern;
        const char* name;
        bool match;
    } rows[] = {
        {"DEMO.PRJ", "DEMO.PRJ", true},
        {"DEMO.PRJ", "demo.prj", true},
        {"demo.prj", "DeMo.PrJ", true},
        {"DEMO.PRJ", "DEMO.PR", false},
        {"DEMO.PRJ", "DEMOS.PRJ", false},
        // '?' is any one character, or nothing at the end of a field.
        {"DEM?.PRJ", "DEMO.PRJ", true},
        {"DEMO?.PRJ", "DEMO.PRJ", true},
        {"DEMO???.PR?", "DEMO.PR", true},
        {"D?MO.PRJ", "DMO.PRJ", false},
        {"?.PRJ", ".PRJ", true},
        {"DEMO.?", "DEMO", true},
        // '*' takes the rest of its field; whatever follows it there is ignored.
        {"*.PRJ", "DEMO.PRJ", true},
        {"D*X.PRJ", "DEMO.PRJ", true},
        {"X*.PRJ", "DEMO.PRJ", false},
        {"DEMO.P*Z", "DEMO.PRJ", true},
        {"*.*", "DEMO.PRJ", true},
        {"*.*", "DEMO", true},
        {"*.*", "A.B.C", true},
        // A '*' after the text of its field is used up still ignores the rest
        // of the field, even when a '?' matched nothing before it.
        {"DEMO?*X.PRJ", "DEMO.PRJ", true},
        {"DEMO??*.PRJ", "DEMO.PRJ", true},
        {"DEMO.P??*Z", "DEMO.P", true},
        {"?*X.PRJ", ".PRJ", true},
        {"DEMO?X.PRJ", "DEMO.PRJ", false},
        {"DEMO.P?Z*", "DEMO.P", false},
        // Without a '.' only names without an extension match.
        {"*", "DEMO", true},
        {"*", "DEMO.PRJ", false},
        {"DEMO", "DEMO.PRJ", false},
        {"DEMO", "DEMO", true},
        {"*.PRJ", "DEMO", false},
        // Both are split at their last '.'.
        {"A.B.C", "a.b.c", true},
        {"*.C", "a.b.c", true},
        {"A.*", "a.b.c", false},
        // Fields are not cut to 8.3.
        {"VERYLONGNAME.PRJ", "VERYLONGN.PRJ", false},
        {"VERYLONG.PRJ", "VERYLONGNAME.PRJ", false},
        {"VERYLONGNAME.PROJECT", "verylongname.project", true},
        {"*.PRJ", "VERYLONGNAME.PROJ", false},
        {"*.PRJ?", "VERYLONGNAME.PRJX", true},
        // Only ASCII letters fold.
        {"\xe4.PRJ", "\xc4.PRJ", false},
        {"\xe4.PRJ", "\xe4.prj", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.pattern) + " vs " + r.name);
        EXPECT_EQ(dos_match(r.pattern, r.name), r.match);
    }
}

TEST(wildcard, dos_name_ok) {
    for (const char* good : {"DEMO.PRJ", "a", "a.b.c", "x~1_-!#$%&'(){}@^`", "\xe4.prj"}) {
        SCOPED_TRACE(good);
        EXPECT_TRUE(dos_name_ok(good));
    }
    const std::string bad[] = {"", ".hidden", "..", "a b", "a\tb", std::string("a\x7f"),
                               "a\"b", "a*b", "a+b", "a,b", "a:b", "a;b", "a<b", "a=b",
                               "a>b", "a?b", "a[b", "a\\b", "a]b", "a|b", "a/b"};
    for (const std::string& n : bad) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(dos_name_ok(n));
    }
}

}  // namespace
}  // namespace prjgen::dos
