// Supervising a program: the host services of the MAKE.EXE that runs DOS
// MAKE in DOSBox (standins/dosbox/), beside the tool's own in dos.h. The
// tool does not link them. One implementation file per host
// (supervise_posix.cpp, supervise_win32.cpp) is chosen by the build.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/host_paths.h"

namespace prjgen::dos {

// ---- Host paths ------------------------------------------------------------

// The full host path of the running program's file; empty when the host
// cannot tell.
std::string own_executable();
// The current directory as a full host path; empty when the host cannot tell.
std::string current_directory();
// host_folder_of, host_path_in and is_directory: see host_paths.h.

// The regular file of folder that the DOS name picks (matched without regard
// to case, as the tool matches names); false when there is none.
bool find_in_folder(const std::string& folder, const std::string& dos_name, std::string& path);

// Looks for a program as the host looks for commands, never in the current
// directory: a name with a folder part is taken as it is; otherwise each
// element of env's PATH in order (empty elements and "." passed over), the
// elements resolved without regard to case, since the environment may have
// been upper-cased; on Windows a name without an extension is also tried
// with ".exe". The path of the first program found; false when none is.
bool find_on_path(const std::string& name, const environment& env, std::string& path);
// The PATH of env with its elements resolved as find_on_path resolves them,
// as a started program should receive it ("" without a PATH).
std::string resolved_search_path(const environment& env);

// ---- A supervised program --------------------------------------------------

// A started program (see start_bound_child in session.h) and everything it
// starts, in a group of its own. Ended at once with all it started, and waited
// for, by its destructor if it still runs.
struct child {
    std::intptr_t process = -1;  // the process id or handle
    std::intptr_t group = -1;    // the process group or job that holds it
    child() = default;
    child(const child&) = delete;
    child& operator=(const child&) = delete;
    ~child();
};

// Waits at most milliseconds for the child to end. True when it has ended;
// status is then its completion word, as run_program gives it.
bool wait_child(child& c, int milliseconds, int& status);

// ---- Console ---------------------------------------------------------------

// Sends what the standard output holds on at once.
inline void flush_out() { std::fflush(stdout); }

// ---- Stop signals ----------------------------------------------------------

// From now on Ctrl-C, Ctrl-Break, SIGINT, SIGTERM and SIGHUP are noted
// rather than ending the process, and a write to a closed pipe fails rather
// than ending it; a signal ignored when the program started stays ignored.
// A program started later gets the default dispositions.
void note_stop_signals();
// The stop signal noted so far, or 0.
int stop_signal_noted();
// Ends the process by the signal noted, as it would have ended had the
// signal not been noted (on Windows with STATUS_CONTROL_C_EXIT), after
// flushing the console streams.
[[noreturn]] void end_by_signal(int signal);

}  // namespace prjgen::dos
