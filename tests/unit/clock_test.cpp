// The clock: SOURCE_DATE_EPOCH read and turned into a date and time.
#include <gtest/gtest.h>

#include <cstdint>

#include "dos/dos.h"
#include "dos/host.h"
#include "scoped_env.h"

namespace prjgen::dos {
namespace {

// The largest accepted value, 253402300799, is the last second of the year 9999, and one second
// more is refused. Leading zeros are harmless, so "0001" gives 1, but an empty text, a sign, a
// space on either side or an exponent is refused.
TEST(clock, parse_epoch) {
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
        // No row expects -7, so it shows whether a refused text left the caller's variable
        // untouched.
        std::int64_t s = -7;
        EXPECT_EQ(parse_epoch(r.text, s), r.ok);
        EXPECT_EQ(s, r.ok ? r.seconds : -7);
    }
    // A null pointer is what getenv gives for an unset variable; it must be refused, not read.
    std::int64_t s = -7;
    EXPECT_FALSE(parse_epoch(nullptr, s));
}

// The rows sit on the edges of the calendar: 1709251199 and 1709251200 are neighbouring seconds on
// either side of the end of 29 February 2024, and 2000 is a leap year because 400 divides it.
TEST(clock, utc_from_epoch) {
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

TEST(clock, source_date_epoch) {
    testing_support::scoped_env epoch("SOURCE_DATE_EPOCH", "1741338302");
    date_time t = now();
    EXPECT_EQ(t.year, 2025);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 7);
    EXPECT_EQ(t.hour, 9);
    EXPECT_EQ(t.minute, 5);
    EXPECT_EQ(t.second, 2);

    // A value that is not only digits is ignored: the clock is used.
    for (const char* ignored : {"1 ", "+1", "", "x"}) {
        SCOPED_TRACE(ignored);
        // The loop changes the variable between calls, so now() has to read it afresh each time.
        epoch.set(ignored);
        // The machine's time is not fixed, so only a lower bound can be checked; "1 " taken as 1
        // would give the year 1970 and fail.
        EXPECT_GE(now().year, 2024);
    }
}

}  // namespace
}  // namespace prjgen::dos
