// The host layer of the MAKE.EXE that runs DOS MAKE in DOSBox
// (standins/dosbox/), beside the tool's own in dos.h; the tool does not link
// it. Supervising a program, and the host calls of a shared emulator: a
// private folder whose files are made only inside it, a keeper process that
// outlives one MAKE.EXE but not its run, the link between a MAKE.EXE and the
// keeper, and a child that dies with its parent. One pair of implementation
// files per host (supervise_*.cpp, session_*.cpp) is chosen by the build.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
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

// The folders a program is looked for in, as the host looks for commands:
// each element of env's PATH in order, never the current directory (empty
// elements and "." are passed over). On POSIX each is resolved without
// regard to case, since the environment may have been upper-cased, and left
// out when it is no folder.
std::vector<std::string> search_folders(const environment& env);
// The PATH of env as a started program should receive it: on POSIX its
// folders as search_folders gives them, on Windows its elements as they
// are; "" without a PATH.
std::string resolved_search_path(const environment& env);

// What a search takes: a program this user may run, or any file, one that
// may not be run included (on Windows every file counts as a program).
enum class wanted { program, any_file };
// Looks for the file name: taken as it is when it has a folder part,
// otherwise in each of folders in order, the name matched without regard to
// case, as the tool matches names; on Windows a name without an extension
// is also tried with ".exe". True with the path of the first one found that
// is what is wanted; false when there is none.
bool find_file(const std::string& name, const std::vector<std::string>& folders, wanted what, std::string& path);
// The regular file of folder that the DOS path dos_name (its parts split at
// `\`) picks, matched without regard to case as the tool matches names;
// false when there is none.
bool find_in_folder(const std::string& folder, const std::string& dos_name, std::string& path);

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
// end_by_signal (dos.h) ends the process by the signal noted.

// Sleeps for milliseconds, or less when a stop signal comes.
void pause_for(int milliseconds);

// ---- The private folder ----------------------------------------------------

// A folder of this run's own, made new in the host's folder for temporary
// files and held open (and locked) while it lives; removed with all in it by
// its destructor. Files are made inside it relative to the open handle,
// never through a link, so renaming the folder aside cannot redirect them.
struct private_folder {
    std::string path;
    std::intptr_t handle = -1;
    private_folder() = default;
    private_folder(const private_folder&) = delete;
    private_folder& operator=(const private_folder&) = delete;
    ~private_folder();
};

// Makes the private folder under TMPDIR of env (else the host's default) and
// first removes the private folders of runs that have ended (they are no
// longer locked). False with error in plain words: the temporary folder may
// be written by others and has no sticky bit, or the folder cannot be made.
bool open_private_folder(const environment& env, private_folder& folder, std::string& error);
// Writes bytes to a new file name in the folder (one of that name is removed
// first); false on any failure, a link in its place included.
bool create_in(const private_folder& folder, const std::string& name, std::string_view bytes);
// Renames one file of the folder to another name of it, replacing that one.
bool rename_in(const private_folder& folder, const std::string& from, const std::string& to);
// Removes a file of the folder; nothing when it is not there.
void remove_in(const private_folder& folder, const std::string& name);
// Appends the bytes of the folder's file name from offset on to text and
// moves offset past them; false when the file is not there (yet).
bool read_in(const private_folder& folder, const std::string& name, std::uint64_t& offset, std::string& text);
// Makes name in the folder a link to the host folder target, so that a long
// path can be reached by a short one; false where the host cannot.
bool link_in(const private_folder& folder, const std::string& name, const std::string& target);

// A watch on the files of a private folder, so that a wait for the emulator
// ends as soon as it writes, makes or renames one (inotify on Linux, a change
// notification on Windows). Closed by its destructor.
struct folder_watch {
    std::intptr_t handle = -1;
    folder_watch() = default;
    folder_watch(const folder_watch&) = delete;
    folder_watch& operator=(const folder_watch&) = delete;
    ~folder_watch();
};
// Starts watching the folder; false where the host cannot, and then
// wait_for_change looks every millisecond.
bool watch_folder(const private_folder& folder, folder_watch& watch);
// See wait_for_change under the link.

// ---- A supervised program --------------------------------------------------

// A started program (see start_bound_child) and everything it starts, in a
// group of its own. Ended at once with all it started, and waited for, by its
// destructor if it still runs.
struct child {
    std::intptr_t process = -1;  // the process id or handle
    std::intptr_t group = -1;    // the process group or job that holds it
    // Where a guard process binds the child (POSIX hosts but Linux, and the
    // portable POSIX build on Linux): a pipe's end whose closing, when this
    // process ends, has the guard end the child (see start_bound_child).
    std::intptr_t watch = -1;
    child() = default;
    child(const child&) = delete;
    child& operator=(const child&) = delete;
    ~child();
};

// Starts the program at path with the argument vector args (args[0] is
// argument zero), env as its whole environment, the private folder as its
// current directory (so that it reaches the folder's files by names relative
// to it, which nobody can redirect, whatever the folder's path), its standard
// input on the null device and its standard output and error stream on the
// file output of the private folder (created or emptied), in a group of its
// own, and bound to die when this process dies, however it dies (on Linux
// by a parent-death signal; on the other POSIX hosts by a guard process, the
// program's parent in its group, which ends with the program's status). False
// when it cannot be started; error then says why, in the host's words.
bool start_bound_child(child& c, const std::string& path, const std::vector<std::string>& args,
                       const environment& env, const private_folder& folder, const std::string& output,
                       std::string& error);
// Waits at most milliseconds for the child to end. True when it has ended;
// status is then its completion word, as run_program gives it.
bool wait_child(child& c, int milliseconds, int& status);
// Asks the child and its group to end (SIGTERM; on Windows it is ended) and
// ends them at once after grace_ms milliseconds if they still run. The
// completion word in status.
void stop_child(child& c, int grace_ms, int& status);

// ---- The project's folder --------------------------------------------------

// When a file was last written and its size, as the host has them.
struct file_stamp {
    std::int64_t modified = 0;  // nanoseconds since 1970
    std::uint64_t size = 0;
};
// The stamp of the regular file at path; false when there is none.
bool stamp_of(const std::string& path, file_stamp& stamp);
// The stamp of the regular file name in the private folder, reached through
// the folder's own handle, never by its path; false when there is none.
bool stamp_in(const private_folder& folder, const std::string& name, file_stamp& stamp);
// The names of the folder's entries that upper-case to upper_name, in byte
// order. Found by looking up the name's case variants, not by reading the
// folder, where the folder is large, so that the cost does not grow with it.
std::vector<std::string> entries_named(const std::string& folder, const std::string& upper_name);

// ---- The run and the keeper ------------------------------------------------

// What tells this program's parent (the run) from every other process: its
// process id and start time; "" when the host cannot tell.
std::string run_identity();
// True while the process that run_identity gave is alive (not ended, not a
// zombie) and is the same process.
bool run_alive(const std::string& identity);

// Starts the keeper, detached from the caller's terminal or console, its
// group and its signals, with its standard streams on the null device. On
// POSIX it is a copy of this process in a session of its own, and 0 comes
// back in it; on Windows, which cannot copy a process, it is this program
// started anew with the arguments args and the environment env, outside the
// caller's job where that is allowed, and its main must turn to the keeper's
// work itself. 1 in the caller, -1 when it cannot be started.
int start_keeper(const std::vector<std::string>& args, const environment& env);
// Ends the keeper's process with status.
[[noreturn]] void end_keeper(int status);

// ---- The link between MAKE.EXE and the keeper -----------------------------

// A listening point named by key, this user's only, or a connection to one.
// On POSIX the listening point is a socket file in a folder only this user
// may enter, prjgen-dosbox-UID in TMPDIR, else in /tmp, where no other user
// can redirect it; on Windows a named pipe only this user may open.
struct session_link {
    std::intptr_t fd = -1;
    // A listening point: the name of its socket file in the folder of links
    // (POSIX), or of the pipe it makes an instance of per connection (Windows).
    std::string name;
    // Windows: this end was accepted by the keeper, and its closing first
    // waits until the MAKE.EXE has read all that was sent.
    bool served = false;
    // POSIX, a listening point: the folder of links held open and its path,
    // and the key's lock file, held while the point lives.
    std::intptr_t folder = -1;
    std::string place;
    std::intptr_t lock = -1;
    session_link() = default;
    session_link(const session_link&) = delete;
    session_link& operator=(const session_link&) = delete;
    ~session_link();
};

// Listens on key, in the place env's TMPDIR gives on POSIX; false when
// another process listens there already, or no safe place can be had.
bool listen_session(const environment& env, const std::string& key, session_link& listener);
// Connects to the keeper on key; false when none listens there or it is
// another user's. A keeper too busy to take the connection is waited for, a
// second at most, and not past a stop signal.
bool connect_session(const environment& env, const std::string& key, session_link& link);
// Waits at most milliseconds for a MAKE.EXE to connect; true with its link.
bool accept_session(session_link& listener, int milliseconds, session_link& link);
// Sends one message: a kind letter and its bytes. False when the other end
// has gone.
bool send_message(session_link& link, char kind, std::string_view data);
// Waits at most milliseconds for one message: 1 with it, 0 when none came,
// -1 when the other end has gone (or sent nonsense).
int receive_message(session_link& link, int milliseconds, char& kind, std::string& data);

// Waits at most milliseconds, or less when a file of the watched folder
// changes, when a message (or the end) comes on link (when one is given), or
// a stop signal comes. What came is for the caller to look at.
void wait_for_change(folder_watch& watch, session_link* link, int milliseconds);

}  // namespace prjgen::dos
