// The inside of the tool's host layer: what the host-independent files of
// dos/ and the host files (dos_posix.cpp, dos_win32.cpp) provide to each
// other, in the sections of dos.h. The DOSBox MAKE.EXE's host files
// (dos/supervise/) build on its paths, names and program starts too. Nothing
// outside dos/ includes it, but its tests.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "dos/host_paths.h"

namespace prjgen::dos {

// ---- DOS path syntax (dos_path.cpp) ----------------------------------------

// '\' and '/' both separate directories.
inline bool is_separator(char c) { return c == '\\' || c == '/'; }
// True when the path begins with a drive letter and a colon.
inline bool has_drive(std::string_view p) {
    return p.size() >= 2 && p[1] == ':' && ascii_upper(p[0]) >= 'A' && ascii_upper(p[0]) <= 'Z';
}
// The elements of env's PATH entry, split at separator (the host's); empty
// elements are kept. None when there is no PATH entry.
std::vector<std::string> path_elements(const environment& env, char separator);

// ---- Host paths (host file) -------------------------------------------------

// host_folder_of, host_path_in and is_directory are in host_paths.h.

// True when the host path names a file a program could be started from: a
// regular file on POSIX, anything but a directory or a device on Windows
// (links followed).
bool is_program_file(const std::string& path);

// True on a host whose own full paths begin with '/' (host file): a value of
// that form in the environment is a host path, not a DOS directory.
extern const bool host_paths_begin_with_slash;

// ---- POSIX host: DOS names on a case-sensitive file system (dos_posix.cpp) -

struct resolved_path {
    std::string host;     // the host path to use
    bool exists = false;  // false: every directory was found, but not the last component
};

// Resolves a DOS path one component at a time: an entry named exactly like
// the component is taken first, otherwise the first entry in byte order
// whose upper-cased name equals the upper-cased component. When the last
// component is not found, host names it as spelled in the directory found.
// False when a directory on the way is missing or is not a directory, or the
// path is empty or begins with a drive letter.
bool resolve_dos_path(std::string_view dos_path, resolved_path& out);

// The entry of dir ("" is the current directory) that the DOS name picks, as
// resolve_dos_path picks each component: the exact name first, otherwise
// the first entry in byte order whose upper-cased name equals the
// upper-cased name. A name of at most max_variant_letters letters is found
// by trying its case variants in byte order, so the cost does not grow with
// the directory; a longer one by reading the directory. picked is the host
// path of the entry (dir joined with its name).
constexpr int max_variant_letters = 8;
bool pick_entry(const std::string& dir, std::string_view name, std::string& picked);
// The same by reading the whole directory, whatever the name.
bool pick_entry_by_listing(const std::string& dir, std::string_view name, std::string& picked);
// The entries of dir whose upper-cased name equals the upper-cased name,
// found by looking up each case variant of the name in byte order (the
// first only, with first_only), their host paths appended to found: 1 when
// every variant was looked up, 0 when the name has more than letters_limit
// letters (nothing looked up), -1 when a lookup failed otherwise than by
// the entry's absence. POSIX only.
int lookup_case_variants(const std::string& dir, std::string_view name, int letters_limit, bool first_only,
                         std::vector<std::string>& found);

// The regular file that the DOS name picks in a host folder ("" is the
// current one); false when there is none.
bool dos_file_in(const std::string& folder, const std::string& dos_name, std::string& path);

// Reads the names of a directory's entries but "." and ".." ("" is the
// current directory), in the order the host gives them; false when it cannot
// be read.
bool list_directory(const std::string& dir, std::vector<std::string>& names);

// ---- POSIX host: starting a program (dos_posix.cpp) ------------------------

// The null-terminated vector of pointers to the strings, as exec takes it.
std::vector<char*> c_strings(const std::vector<std::string>& strings);

// Sets handler for a stop signal (SIGINT, SIGTERM, SIGHUP) unless the
// process was started with it ignored (nohup, a background job), which stays
// so; the other stop signals wait while the handler runs.
void catch_stop_signal(int signal, void (*handler)(int));
// Ignores the signal from now on (a started program inherits that).
void ignore_signal(int signal);
// Gives the signal its default disposition again (safe in a forked child).
void default_signal(int signal);

// ---- POSIX host: transfers in full -----------------------------------------

// Moves n bytes in full by calls of step(done, left), each making one host
// call for the left bytes after the done ones and giving what it returned;
// a call cut short by a signal is made again. False on a failure or when a
// call moves nothing.
template <typename Step>
bool in_full(std::size_t n, Step step) {
    for (std::size_t done = 0; done < n;) {
        const auto moved = step(done, n - done);
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) return false;
        done += static_cast<std::size_t>(moved);
    }
    return true;
}

// ---- Win32 host: starting a program (dos_win32.cpp) ------------------------

// The environment block CreateProcess takes: each entry and a NUL, then one
// more NUL. An empty entry, which would end the block early, is left out.
std::string environment_block(const environment& env);

// The command line from which the C runtime of a started program splits back
// args: an argument holding a blank or a quote (or none at all) is quoted,
// and backslashes are doubled only where they come before a quote.
std::string command_line(const std::vector<std::string>& args);

// Starts the program at path with the command line line, env as its whole
// environment and the three standard handles given (which the caller has
// made inheritable), with the creation flags given, once the console streams
// are flushed, in directory when one is given (else in this process's
// current directory). False when it cannot be started; otherwise process and
// thread hold its handles.
bool create_process(const std::string& path, std::string line, const environment& env,
                    const std::intptr_t (&standard)[3], unsigned long flags, std::intptr_t& process,
                    std::intptr_t& thread, const char* directory = nullptr);

// ---- Directory search (search.cpp) -----------------------------------------

// True when name matches the DOS pattern. Both are split at their last '.'
// into a name field and an extension field; fields compare without regard to
// ASCII case; '?' matches any one character, or nothing at the end of a field;
// '*' matches the rest of its field. A pattern without '.' matches only names
// without an extension. Fields are not cut to 8 and 3 characters.
bool dos_match(std::string_view pattern, std::string_view name);

// True when name could be a DOS file name: not empty, not beginning with '.',
// and free of spaces, control characters and " * + , / : ; < = > ? [ \ ] |.
bool dos_name_ok(std::string_view name);

// Adds the host name of an entry that passed the host's tests and matched.
void add_match(find_state& state, std::string_view name);

// Puts the matches in their final form (upper-cased, each once, in ascending
// byte order) and yields the first; false when there is none.
bool first_match(find_state& state, std::string& name);

// ---- Date and time (clock.cpp) ---------------------------------------------

// Parses a SOURCE_DATE_EPOCH value: decimal digits only, seconds since
// 1970-01-01 00:00:00 UTC. False for anything else (empty, a sign, other
// characters, or a value too large to be a date).
bool parse_epoch(const char* text, std::int64_t& seconds);

// The UTC calendar date and time of an instant in seconds since 1970.
date_time utc_from_epoch(std::int64_t seconds);

// The local date and time of the host (host file).
date_time local_time();

// ---- Text files (text_files.cpp) -------------------------------------------

// Appends text to out with a carriage return put before every line feed.
void append_dos_text(std::string& out, std::string_view text);

// Turns raw file bytes into text in place: every carriage return dropped,
// everything from the first Ctrl-Z (code 26) on cut off.
void decode_dos_text(std::string& bytes);

// Writes what a text_out has buffered (a failure is noted in the file).
void flush(text_out& file);

// Closes an output not committed and removes its temporary file (what
// open_write, commit and the destructor do with one); the previous file
// stays as it was.
void discard(text_out& file);

// The host's side of a text_out: the file behind the text.
struct text_out_host {
    std::intptr_t handle = -1;    // the temporary file; -1: none, the text stays in block
    std::string dos_text;         // a block translated for the disk
    bool failed = false;          // a write has failed; the file is incomplete
    std::string path;             // the host name the output is put under
    std::string temp;             // the temporary file's host name ("" when there is none)
    std::intptr_t in_place = -1;  // the existing output, when it is written in place
    int slot = -1;                // the temporary file's entry in the list a signal clears
    std::intptr_t held = -1;      // keeps the temporary file locked while it lives (POSIX)
    bool replaces_file = false;   // an existing regular file is replaced
    std::string dos_name;         // the name as the tool spells it (MAKEFILE.MAK)
    std::string backup;           // where the replaced file is kept at commit ("": nowhere)
};

// The host side of an output, made on first use.
text_out_host& host_of(text_out& file);

// Writes text to an open file handle in blocks, every line feed as a carriage
// return and a line feed, using scratch for the translation; false on any
// failure.
bool write_text(std::intptr_t handle, std::string_view text, std::string& scratch);

// Writes n bytes to an open file handle in full; false on any failure (host file).
bool write_block(std::intptr_t handle, const char* p, std::size_t n);

// Closes a file handle; false when the close failed (host file).
bool close_handle(std::intptr_t handle);

// Starts writing a file's data out to the disk without waiting for it,
// where the host can, so that a rename over an existing file finds nothing
// left to write and takes no time (host file).
void start_write_back(std::intptr_t handle);

// The first bytes (at most size) of the file at a host path; false when it
// cannot be read (host file).
bool read_head(const std::string& path, std::size_t size, std::string& head);

// ---- The commit (commit.cpp) -----------------------------------------------

// The name of an output's temporary file beside it: hidden (a leading '.'),
// telling what it is and whose run made it, and not likely to be another
// run's at the same moment: ".prjgen-" output "." eight letters "." process
// "@" host, where process is the host's process number, host the machine's
// name as host_tag gives it and the letters come from clock, a fine clock
// reading; making the file exclusively settles the rest. Each call gives
// another name.
std::string temp_name(std::string_view output, std::uint64_t process, std::string_view host, std::uint64_t clock);

// The machine's name as temporary file names carry it: every byte but
// letters, digits, '.' and '-' turned into '_', at most 64 of them; "host"
// when there is none.
std::string host_tag(std::string_view host_name);

// The process and host a name made by temp_name tells; false for any other
// name.
bool temp_owner(std::string_view name, std::uint64_t& process, std::string& host);

// A kept link (the old file of an output, kept while its run puts the
// outputs in place) is named by temp_name with this mark after the output.
constexpr char kept_mark = '~';

// What the name of a file a run of the tool left says: the output it was
// made for, whether it is a kept link, and its run. False for any other name.
struct leftover {
    std::string output;
    bool kept = false;
    std::uint64_t process = 0;
    std::string host;
};
bool leftover_of(std::string_view name, leftover& l);

// The kept links one ended run left beside the outputs of a folder: the
// commit it was killed in. still[i] tells whether the output of kept link i
// is still that old file. When some are and others are not, the pair is
// mixed (a kill between the renames): the indexes of the kept links whose
// output must be put back from them; none otherwise.
std::vector<std::size_t> to_put_back(const std::vector<bool>& still);

// This machine's name as the host tells it, and as temporary file names
// carry it (host_tag of it, worked out once).
std::string machine_name();  // host file
const std::string& own_host();

// This process's number, and whether the process of that number on this
// machine has ended (host file).
std::uint64_t own_process();
bool process_ended(std::uint64_t process);

// True the first time a run asks for the directory of that key: its
// leftover temporary files are looked for once.
bool first_sweep_of(const std::string& key);

// Removes, once per run and directory, what ended runs left in the
// directory of the output at host path: their temporary files and kept
// links, after putting back, from the kept links, the old file of a pair a
// kill left mixed. What a live run made stays (host file).
void remove_ended_runs_files(const std::string& path);

// Why a wait for the lock on the directory of the output at host path would
// never end, if it is held now (refusal::none: it is free, or may be given
// back). Tried without waiting.
refusal lock_refusal(const std::string& path);

// How a wait for the lock would end, while another process holds it:
// refusal::none when it may end; why it never would where the host can tell
// (Linux, from /proc/locks); refusal::none elsewhere (host file).
refusal wait_never_ends(std::intptr_t lock);

// The lock commits of outputs in the directory of the output at host path
// take, not yet waited for; -1 where the host refuses to lock, and the
// commit goes ahead without it (host file).
std::intptr_t open_directory_lock(const std::string& path);
// Waits at most milliseconds (no limit when negative) for the lock. False
// when another run still holds it; true when it is held now, or locking was
// refused, which gives the lock back and sets it to -1 (host file).
bool wait_for_lock(std::intptr_t& lock, int milliseconds);
void unlock_directory(std::intptr_t lock);

// Holds back every signal that can be held (an interrupt, a request to end,
// a hang-up, Ctrl-\, alarms and the user signals; Ctrl-C, Ctrl-Break and a
// console close on Windows) until release_stop_signals, which lets a signal
// that came meanwhile act as its disposition says (host file).
void hold_stop_signals();
void release_stop_signals();

// The file an output replaces, kept on the disk under a hidden name beside
// it while the commit runs, so that no rename has to free its space.
struct kept_file {
    std::string path;        // "" when nothing is kept
    int slot = -1;           // host bookkeeping, as for a temporary file
    std::intptr_t held = -1;  // keeps it locked while it lives (POSIX)
};
// Keeps the existing regular file at the output's name, when the host can;
// the commit goes on without it otherwise (host file).
void keep_old(const text_out_host& file, kept_file& kept);
// Removes a hidden file of this run beside an output (a temporary file or
// a kept one) when path names one, takes it off the list a signal clears
// and gives up the lock that marks it as this live run's: path is emptied,
// slot and held set to -1 (host file).
void remove_hidden(std::string& path, int& slot, std::intptr_t& held);

// Whether an entry of the DOS name stands beside the output at host path,
// matched the DOS way; path is the host path that name is made under
// (host file).
bool entry_beside(const std::string& output, const std::string& dos_name, std::string& path);
// Keeps the file an output replaces under its backup name, exclusively: a
// link, or a copy where the file system links no files. False when it
// cannot (host file).
bool make_backup(const text_out_host& file);

// Says, the first time in a run that an output is written in place, that a
// stop now may leave it cut short (host files call it just before).
void say_written_in_place(const text_out_host& file);

// Puts one closed output in place: its temporary file renamed over its name,
// or its text written over the existing file in place. False when that
// fails (host file).
bool put_in_place(text_out& file);

// ---- Programs (programs.cpp) -----------------------------------------------

// True when the regular file at path is a DOS or Windows program this host
// cannot start: it begins with "MZ" (on Windows: and has no Windows header
// where its header points). A file that cannot be read is not (host file).
bool is_dos_program(const std::string& path);

// Says, the first time in a run, that the MAKE.EXE found in folder ("" for
// the current directory) is a DOS program, passed over.
void say_dos_program_passed_over(std::string_view folder);

// Splits a command tail into arguments at spaces and tabs; double quotes
// group words (spaces inside them do not split) and are removed.
std::vector<std::string> split_tail(std::string_view tail);

// The completion word of a program that ended: the exit code in the low 8
// bits, the way it ended in the next 8.
constexpr int ended_normally = 0;
constexpr int ended_by_ctrl_c = 1;
constexpr int ended_otherwise = 2;
inline int completion_word(int how, int code) { return (how << 8) | (code & 0xff); }

// The completion word of a program that ended with the host's status: the
// wait status on POSIX, the exit code on Windows, where a code above 255 (a
// crash, or a code DOS could not have returned) never passes for success
// (host file).
int completion_of(unsigned long status);

// ---- Heap (heap.cpp) -------------------------------------------------------

// A block of size bytes for the heap, aligned for anything, from the host
// allocator (which may place it for huge pages); nullptr when it fails.
// Freed with std::free (host file).
void* new_heap_block(std::size_t size);

}  // namespace prjgen::dos
