// Who holds and who waits for the file locks of a Linux host, as
// /proc/locks lists them, and whether a wait for one would never end. Only
// the POSIX host file includes it (and its test).
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "dos/dos.h"

namespace prjgen::dos {

// A file as /proc/locks names it: its device's numbers and its inode.
struct locked_file {
    unsigned major = 0, minor = 0;
    std::uint64_t inode = 0;
    bool operator==(const locked_file& o) const { return major == o.major && minor == o.minor && inode == o.inode; }
};

// One FLOCK line: the lock's number, whether the process waits for it (a
// "->" line) or holds it, the process (0 when /proc/locks cannot name it)
// and the file.
struct file_lock {
    std::uint64_t id = 0;
    bool waiting = false;
    std::uint64_t process = 0;
    locked_file file;
};

// The FLOCK lines of a /proc/locks text; lines of other kinds, and lines
// that do not parse, are left out.
std::vector<file_lock> flock_lines(std::string_view text);

// The processes a process descends from: each process of a list, mapped to
// its parent, its parent's parent and so on.
using ancestry = std::map<std::uint64_t, std::vector<std::uint64_t>>;

// Why a process whose ancestors are `own` would wait for the lock on `file`
// for ever, if it would: a holder of it is one of `own` (a run started by
// the holder's MAKE.EXE, which keeps the lock until it ends:
// started_by_holder), or a process that descends from a holder of it (or is
// one) waits for a lock that one of `own` holds (two such runs crossed:
// holder_waits_for_ours). `others` gives the ancestors of each waiting
// process of `locks`.
refusal held_lock_refusal(const std::vector<file_lock>& locks, const locked_file& file,
                          const std::vector<std::uint64_t>& own, const ancestry& others);

}  // namespace prjgen::dos
