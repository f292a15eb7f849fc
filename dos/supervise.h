// Supervising a program: the host services of the MAKE.EXE that runs DOS
// MAKE in DOSBox (standins/dosbox/), beside the tool's own in dos.h. The
// tool does not link them. One implementation file per host
// (supervise_posix.cpp, supervise_win32.cpp) is chosen by the build.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"

namespace prjgen::dos {

// ---- Host paths ------------------------------------------------------------

// The full host path of the running program's file; empty when the host
// cannot tell.
std::string own_executable();
// The current directory as a full host path; empty when the host cannot tell.
std::string current_directory();
// The folder part of a host path: all before its last separator ("" when it
// has none; the root stays the root).
std::string host_folder_of(const std::string& path);
// The host path of name taken in folder; name alone when it is a full path.
std::string host_path_in(const std::string& folder, const std::string& name);
// True when the host path names a directory (or a link to one).
bool is_directory(const std::string& path);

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

// ---- Files -----------------------------------------------------------------

// Writes bytes unchanged to a new or emptied file; false on any failure.
bool write_file(const std::string& path, std::string_view bytes);
// Appends the bytes of a file from offset on to text and moves offset past
// them; false when the file cannot be read (it may not be there yet).
bool read_from(const std::string& path, std::uint64_t& offset, std::string& text);

// Makes a new folder that only this user may enter, in the host's folder for
// temporary files (TMPDIR of env resolved without regard to case, else /tmp;
// on Windows the user's temporary folder). False when it cannot be made.
bool make_private_folder(const environment& env, std::string& path);
// Removes a folder and everything in it; links inside are removed, never
// followed.
void remove_folder(const std::string& path);

// ---- A supervised program --------------------------------------------------

// A started program and everything it starts. Ended (and waited for) by its
// destructor if it still runs.
struct child {
    std::intptr_t process = -1;  // the process id or handle
    std::intptr_t group = -1;    // the process group or job that holds it
    child() = default;
    child(const child&) = delete;
    child& operator=(const child&) = delete;
    ~child();
};

// Starts the program at path with the argument vector args (args[0] is
// argument zero), env as its whole environment, its standard input on the
// null device and its standard output and error stream on the file output
// (created or emptied), in a group of its own that end_child ends as one.
// False when it cannot be started; error then says why, in the host's words.
bool start_child(child& c, const std::string& path, const std::vector<std::string>& args, const environment& env,
                 const std::string& output, std::string& error);
// Waits at most milliseconds for the child to end. True when it has ended;
// status is then its completion word, as run_program gives it.
bool wait_child(child& c, int milliseconds, int& status);
// Ends the child and what it started, at once, and waits for it.
void end_child(child& c);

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
