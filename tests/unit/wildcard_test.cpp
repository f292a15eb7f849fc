// The host-independent pieces of the DOS layer: name matching, the command
// tail, reproducible timestamps and the text translation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/host.h"

namespace prjgen::dos {
namespace {

// Base name and extension are matched apart. In "D*X.PRJ" the '*' takes "EMO" and the X is never
// compared. "D?MO" fails on "DMO" because '?' uses up the M and the pattern's M then meets O.
// "A.*" fails on "a.b.c" because the name's first field is "a.b".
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
        // Patterns and names both repeat across rows, so only the pair tells which row failed.
        SCOPED_TRACE(std::string(r.pattern) + " vs " + r.name);
        EXPECT_EQ(dos_match(r.pattern, r.name), r.match);
    }
}

// Lower case, several dots inside a name and bytes above 0x7f are accepted. Refused are an empty
// name, a leading dot, blanks, control characters including 0x7f, and the characters that are
// wildcards, separators or otherwise special to DOS.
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

// Blanks and tabs separate arguments except inside quotes. A quote does not end an argument, it
// only switches that rule: x"a b"y stays one argument, "xa by". An empty pair of quotes still
// yields an empty argument, and an unclosed quote runs to the end of the tail.
TEST(command_tail, split_tail) {
    using args = std::vector<std::string>;
    struct row {
        const char* tail;
        args expected;
    } rows[] = {
        {"", {}},
        {"  -fMAKEFILE.MAK", {"-fMAKEFILE.MAK"}},
        {" -s\t -fMAKEFILE.MAK  ", {"-s", "-fMAKEFILE.MAK"}},
        {" \"a b\" c", {"a b", "c"}},
        {" x\"a b\"y", {"xa by"}},
        {" \"\" z", {"", "z"}},
        {" \"unclosed tail", {"unclosed tail"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.tail);
        EXPECT_EQ(split_tail(r.tail), r.expected);
    }
}

// Only digits are accepted, with no sign, blank or exponent; leading zeros are fine. The largest
// value is the last second of the year 9999, as the utc_from_epoch table shows, and one more is
// refused.
TEST(epoch, parse_epoch) {
    struct row {
        const char* text;
        bool ok;
        std::int64_t seconds;
    } rows[] = {
        {"1741338302", true, 1741338302},
        {"0", true, 0},
        {"0001", true, 1},
        {"253402300799", true, 253402300799},
        {"253402300800", false, 0},
        {"99999999999999999999999", false, 0},
        {"", false, 0},
        {"+1", false, 0},
        {"-1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"1e9", false, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        // A marker that no row expects: on failure parse_epoch must leave the caller's value as it
        // was.
        std::int64_t s = -7;
        EXPECT_EQ(parse_epoch(r.text, s), r.ok);
        EXPECT_EQ(s, r.ok ? r.seconds : -7);
    }
    std::int64_t s = -7;
    // A null pointer is what getenv returns for a variable that is not set, so it has to count as
    // no epoch.
    EXPECT_FALSE(parse_epoch(nullptr, s));
}

// Month and day count from 1 and the year is given in full, unlike the fields of struct tm. The
// two 2024 rows are one second apart and cross from 29 February to 1 March; 2000 is a leap year
// because 400 divides it.
TEST(epoch, utc_from_epoch) {
    struct row {
        std::int64_t seconds;
        date_time expected;
    } rows[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {1741338302, {2025, 3, 7, 9, 5, 2}},
        {1709251199, {2024, 2, 29, 23, 59, 59}},
        {1709251200, {2024, 3, 1, 0, 0, 0}},
        {951825600, {2000, 2, 29, 12, 0, 0}},
        {4107542400, {2100, 3, 1, 0, 0, 0}},  // 2100 has no 29 February
        {253402300799, {9999, 12, 31, 23, 59, 59}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.seconds);
        date_time t = utc_from_epoch(r.seconds);
        const date_time& e = r.expected;
        EXPECT_EQ(t.year, e.year);
        EXPECT_EQ(t.month, e.month);
        EXPECT_EQ(t.day, e.day);
        EXPECT_EQ(t.hour, e.hour);
        EXPECT_EQ(t.minute, e.minute);
        EXPECT_EQ(t.second, e.second);
    }
}

TEST(text_codec, append_dos_text) {
    // Starts with text in it to show that the result is appended, not assigned.
    std::string out = "x";
    append_dos_text(out, "a\nb\n\nc");
    EXPECT_EQ(out, "xa\r\nb\r\n\r\nc");
    // Empty text adds nothing, and no line end is supplied after the "c"; the next call adds the
    // only one.
    append_dos_text(out, "");
    append_dos_text(out, "\n");
    EXPECT_EQ(out, "xa\r\nb\r\n\r\nc\r\n");
}

// A carriage return is dropped wherever it stands, not just before a line feed, and the text ends
// before the first 0x1a. A NUL is ordinary text; that row passes its length of 9 because a string
// made from the bare literal would stop at the NUL.
TEST(text_codec, decode_dos_text) {
    struct row {
        std::string bytes, text;
    } rows[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\r\r\n", "ab\n"},
        {"a\nb\x1a\r\nlost\n", "a\nb"},
        {"\x1a", ""},
        {"\r\rab\r", "ab"},
        {"", ""},
        {"no end", "no end"},
        {std::string("nul\0kept\n", 9), std::string("nul\0kept\n", 9)},
    };
    // Not const, because decode_dos_text rewrites bytes in place; the trace has already taken its
    // copy of the input.
    for (row& r : rows) {
        SCOPED_TRACE(r.bytes);
        decode_dos_text(r.bytes);
        EXPECT_EQ(r.bytes, r.text);
    }
}

// A '*' that comes after the text of its field is used up still ignores the
// rest of the field, even when a '?' matched nothing before it.
TEST(wildcard, star_after_the_end_of_a_field) {
    // In "DEMO?*X" the '?' matches nothing and the '*' then ends the field, so X is not compared.
    // Without the star, or with it only after the letter as in "P?Z*", that letter has nothing
    // left to match and the name is refused.
    struct row {
        const char* pattern;
        const char* name;
        bool match;
    } rows[] = {
        {"DEMO?*X.PRJ", "DEMO.PRJ", true},
        {"DEMO??*.PRJ", "DEMO.PRJ", true},
        {"DEMO.P??*Z", "DEMO.P", true},
        {"?*X.PRJ", ".PRJ", true},
        {"DEMO?X.PRJ", "DEMO.PRJ", false},
        {"DEMO.P?Z*", "DEMO.P", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.pattern) + " vs " + r.name);
        EXPECT_EQ(dos_match(r.pattern, r.name), r.match);
    }
}

}  // namespace
}  // namespace prjgen::dos
