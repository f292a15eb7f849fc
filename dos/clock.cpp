// The date and time, the same on every host: the host's local time, or the
// instant SOURCE_DATE_EPOCH gives, for reproducible builds.
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "dos/host.h"

namespace prjgen::dos {

bool parse_epoch(const char* text, std::int64_t& seconds) {
    if (!text || !*text) return false;
    // Year 9999 ends before 253402300800; later values cannot print as four digits.
    constexpr std::uint64_t limit = 253402300800;
    const char* end = text + std::strlen(text);
    std::uint64_t v = 0;
    // An unsigned parse takes digits only: no sign, no blank, no base prefix.
    auto [stop, error] = std::from_chars(text, end, v);
    if (error != std::errc() || stop != end || v >= limit) return false;
    seconds = static_cast<std::int64_t>(v);
    return true;
}

date_time utc_from_epoch(std::int64_t seconds) {
    std::int64_t days = seconds / 86400, rest = seconds % 86400;
    date_time t;
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest % 3600 / 60);
    t.second = static_cast<int>(rest % 60);
    // Civil date from a day count (proleptic Gregorian calendar).
    std::int64_t z = days + 719468;
    std::int64_t era = z / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
    return t;
}

date_time now() {
    std::int64_t epoch;
    if (parse_epoch(std::getenv("SOURCE_DATE_EPOCH"), epoch)) return utc_from_epoch(epoch);
    return local_time();
}

}  // namespace prjgen::dos
