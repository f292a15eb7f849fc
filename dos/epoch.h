// Reproducible timestamps, shared by every host.
#pragma once

#include <cstdint>

#include "dos/dos.h"

namespace prjgen::dos {

// Parses a SOURCE_DATE_EPOCH value: decimal digits only, seconds since
// 1970-01-01 00:00:00 UTC. False for anything else (empty, a sign, other
// characters, or a value too large to be a date).
bool parse_epoch(const char* text, std::int64_t& seconds);

// The UTC calendar date and time of an instant in seconds since 1970.
date_time utc_from_epoch(std::int64_t seconds);

}  // namespace prjgen::dos
