// The host services a MAKE.EXE beside the tool needs and prjgen does not:
// when the file a DOS name picks was last written, and whether its output
// could be written. The dry-run MAKE.EXE
// (standins/dryrun/) links these; prjgen does not. The host parts are in
// make_host_posix.cpp and make_host_win32.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace prjgen::dos {

// The time the regular file that the DOS name picks (as open_read picks it)
// was last written, in seconds since 1970-01-01 00:00:00 UTC, cut down to
// the two-second steps DOS keeps file times in, so that two files compare as
// they would under DOS. False when the name picks no regular file.
bool file_time(const std::string& name, std::int64_t& seconds);

// Flushes the standard output; false when some of what out() was given
// could not be written (a full disk, a closed pipe).
inline bool out_written() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

}  // namespace prjgen::dos
