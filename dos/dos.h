// The host layer: every operating-system service the tool uses, as DOS would
// provide it. One implementation file per host (dos_posix.cpp,
// dos_win32.cpp) is chosen by the build; nothing outside dos/ touches the
// operating system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/short_copy.h"

namespace prjgen::dos {

// ---- Names ---------------------------------------------------------------

// ASCII case folding of single bytes, as DOS folds names: only A-Z and a-z
// change, never through the locale, so bytes above 127 stay as they are.
inline char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// A copy of s with every byte folded by ascii_upper.
inline std::string ascii_upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = ascii_upper(c);
    return u;
}

// True when a value from the environment could name a DOS directory on this
// host: not a list of folders (no ';'), no space, and not a path of the host
// itself (on POSIX, one beginning with '/', as LIBRARY_PATH holds).
bool could_be_dos_directory(std::string_view value);

// ---- Start-up ------------------------------------------------------------

// Makes sure the standard input, output and error stream are open (on the
// null device when the tool was started without them), so that no file the
// tool opens later can take their place.
void open_standard_streams();

// Sets up how the tool meets signals: a write to a closed pipe or past the
// file-size limit fails as an ordinary write error instead of ending the
// tool, and an interrupt, or a request to end or hang up, removes the
// temporary files of outputs not yet committed before the tool ends by it.
void set_up_signals();

// ---- Arguments and environment -------------------------------------------

// The arguments after the program name, as the host delivered them.
std::vector<std::string> arguments(int argc, char** argv);

// The process environment as an ordered list of NAME=value entries. The tool
// changes the entries in place; a program started later receives them as they
// then stand.
using environment = std::vector<std::string>;
environment read_environment();

// ---- Directory search ----------------------------------------------------

// A search for normal files matching a DOS pattern (an optional directory part
// and a last component with the wildcards ? and *). The matches are settled
// at find_first, by one reading of the directory, or, for a name without
// wildcards, by looking the name up where that gives the same matches; they
// are bare names, upper-cased, each once, in ascending byte order.
struct find_state {
    std::vector<std::string> matches;
    std::size_t next = 0;
};

// Starts a search; false when nothing matches. On true, name holds the first match.
bool find_first(const std::string& pattern, find_state& state, std::string& name);
// The next match of a search; false when there are no more.
bool find_next(find_state& state, std::string& name);

// ---- Date and time -------------------------------------------------------

struct date_time {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
};

// The local date and time, or the instant of SOURCE_DATE_EPOCH (in UTC) when
// the process started with that entry holding a decimal number of seconds.
date_time now();

// ---- Text files ----------------------------------------------------------

// A file opened for reading. Closed by its destructor.
struct text_in {
    std::intptr_t handle = -1;
    text_in() = default;
    text_in(const text_in&) = delete;
    text_in& operator=(const text_in&) = delete;
    ~text_in();
};

// Opens an existing regular file, the name matched the DOS way. False on failure.
bool open_read(text_in& file, const std::string& name);
// Reads the whole file as DOS text: carriage returns dropped, the data ending
// at the first Ctrl-Z. False on a read error.
bool read_all(text_in& file, std::string& text);

// Why an output could not be opened or put in place, where the host can
// tell more than that it cannot be written.
enum class refusal {
    none,
    read_only,              // its owner may not write it: the DOS read-only attribute
    started_by_holder,      // the run holding the folder's lock started this run
    holder_waits_for_ours,  // that run, through its children, waits for a lock this run's parents hold
};

// Text to write: to an output file, or, without one, kept in memory (how the
// writers are tested). Text is put in a block that reaches the file, every
// line feed as a carriage return and a line feed, in large pieces.
//
// An output is written to a temporary file beside it and put in its place
// only by commit, once every output of the conversion was written in full:
// a run that fails or is interrupted leaves the previous file as it was.
// Where the directory allows no new file, an existing output is written in
// place instead, at commit; its text is kept in memory until then. The
// destructor discards whatever was not committed.
struct text_out_host;  // the file behind the text, kept by the host layer
struct text_out {
    std::string block;     // the text put and not yet written (the first `used` bytes)
    std::size_t used = 0;
    std::unique_ptr<text_out_host> host;  // made by open_write; none: the text stays in block
    refusal refused = refusal::none;      // why open_write last refused it
    text_out();
    text_out(const text_out&) = delete;
    text_out& operator=(const text_out&) = delete;
    ~text_out();
};

// Opens an output: checks the existing entry of that name (matched the DOS
// way), which must be a regular file the process may write or a symbolic
// link, and creates the temporary file beside it. Nothing else changes on
// disk, but what ended runs of the tool left in the folder: their temporary
// files are removed, and a pair a kill left mixed is put back as it was.
// False when the output cannot be written (no permission, a directory or
// another kind of entry, a directory that takes no new file), with
// file.refused saying why where the host can tell: a read-only file is
// refused even where the process could write it, as DOS refuses it, and so
// is an output whose folder is locked by a run that waiting for would never
// end.
bool open_write(text_out& file, const std::string& name);

// The regular file an opened output replaces: exists false when it replaces
// none (a new output, or a symbolic link of its name); otherwise head holds
// its first bytes (at most size) as DOS text, readable false when they
// cannot be read.
struct replaced_file {
    bool exists = false;
    bool readable = false;
    std::string head;
};
replaced_file replaced_by(const text_out& file, std::size_t size);

// Has the regular file an opened output replaces kept under the DOS name
// backup beside it, in the commit's step that replaces it: a link to it, or
// a copy where the host links no files. backup_exists, and nothing changes,
// when an entry of that name (matched the DOS way) is there; cannot_keep
// when the output is written in place (the directory takes no new file).
enum class keeping { kept, backup_exists, cannot_keep };
keeping keep_replaced_as(text_out& file, const std::string& backup);

// The slow path of put: writes a full block out, or grows the memory one.
void put_rest(text_out& file, std::string_view text);

// Appends text. The writers put a few bytes at a time, hundreds of thousands
// of times for a large project: the common case, room in the block, is one
// copy and nothing else.
inline void put(text_out& file, std::string_view text) {
    if (text.size() <= file.block.size() - file.used) {
        detail::copy_short(file.block.data() + file.used, text.data(), text.size());
        file.used += text.size();
        return;
    }
    put_rest(file, text);
}
inline void put(text_out& file, char c) { put(file, std::string_view(&c, 1)); }

// All the text put so far into a text_out without a file, as it was put.
inline std::string_view text_of(const text_out& file) { return {file.block.data(), file.used}; }

// Writes what is buffered to the temporary file and closes it (the rename
// at commit gives the old file or the new one whole, so it is not forced to
// the disk). False when anything written since the output was opened failed
// to reach the file, or the close failed, or the output was never opened.
bool close(text_out& file);

// The lock on the outputs' directory that a commit takes and another run's
// commit waits for. A program started while it is held does not inherit it.
// Given back by release or the destructor.
struct output_lock {
    std::intptr_t handle = -1;  // -1: not held
    refusal refused = refusal::none;  // the last commit put nothing in place: waiting would never have ended
    output_lock() = default;
    output_lock(const output_lock&) = delete;
    output_lock& operator=(const output_lock&) = delete;
    ~output_lock();
};

// Puts closed outputs in place, in the order given, while holding a lock on
// their directory that another run's commit waits for: each temporary file
// is renamed over the output's name (a symbolic link there is replaced, not
// followed), and an output written in place is emptied and written now. An
// interrupt or a request to end waits until all are in place; the files
// replaced stay on the disk until then. Returns how many were put in place;
// from the first that fails on, the outputs are discarded. The lock is
// given back on return. A wait for the lock that could never end (a run
// holding it started this one) is not waited out: nothing is put in place.
std::size_t commit(std::initializer_list<text_out*> files);
// The same, the lock kept in lock until released, so that no other run
// replaces the outputs while a program started on them runs.
std::size_t commit(std::initializer_list<text_out*> files, output_lock& lock);
void release(output_lock& lock);

// ---- Console -------------------------------------------------------------

// The standard output and the error stream, as text.
void out(std::string_view text);
void err(std::string_view text);
// Reads one character from the standard input without reading ahead; end of
// input counts as an ordinary key and gives -1. Ctrl-C typed at a terminal
// (a console on Windows) is echoed as DOS echoed it, "^C" and a line end, on
// the standard output; a code 3 read from a file or pipe is not.
int read_key();

// ---- Programs ------------------------------------------------------------

// A failed start: the program was not found, could not be started, or its
// command tail was too long.
constexpr int start_failed = -1;
// The longest command tail a started program can receive.
constexpr std::size_t max_tail = 126;

// Looks for the program `name` the DOS way (the current directory, then the
// PATH entry of env), starts the first one found with argument zero `name`
// and the command tail `tail` (split into the program's arguments), hands it
// env as its environment, and waits for it. Returns the completion word: the
// exit code in the low 8 bits and how it ended in the next 8 (0 normal end,
// 1 Ctrl-C, 2 anything else), or start_failed. While the program runs, an
// interrupt ends only it; a request to end the tool (or a hang-up) is passed
// on to it, and once it has ended the tool ends the same way.
int run_program(const std::string& name, const std::string& tail, const environment& env);

// ---- Exit ----------------------------------------------------------------

// Ends the process with status (its low 8 bits reach the host), after
// flushing the console streams.
[[noreturn]] void exit(int status);

// Ends the process by a stop signal (SIGINT, SIGTERM, SIGHUP) as it would
// have ended had the signal not been caught or noted, after flushing the
// console streams; on Windows with STATUS_CONTROL_C_EXIT, as Ctrl-C ends a
// program.
[[noreturn]] void end_by_signal(int signal);

// ---- Heap ----------------------------------------------------------------

// A heap for many small records that are released together: blocks are taken
// from the host allocator and handed out in pieces. Releasing the heap (or
// its destructor) frees every piece at once.
struct heap {
    std::vector<void*> blocks;
    char* free_space = nullptr;
    std::size_t free_size = 0;
    heap() = default;
    heap(const heap&) = delete;
    heap& operator=(const heap&) = delete;
    ~heap();
};

// Takes size bytes (suitably aligned, not cleared) from the heap, or nullptr
// when memory is exhausted or the test limit below is reached.
void* heap_alloc(heap& h, std::size_t size);
// The same for a record that needs only the alignment align (a power of two
// no greater than that of std::max_align_t), so that small records pack closer.
void* heap_alloc(heap& h, std::size_t size, std::size_t align);
// Frees everything taken from the heap.
void heap_release(heap& h);
// Test-only: the number of heap_alloc calls that may still succeed; negative
// means no limit (the default).
void set_heap_limit(long allocations);

}  // namespace prjgen::dos
