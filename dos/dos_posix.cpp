// The POSIX host: DOS names on a case-sensitive file system, and the host
// calls of dos.h and host.h, in the order of dos.h's sections; the host side
// of the commit has a section of its own after the text files.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <iterator>

#include "dos/held_locks.h"
#include "dos/host.h"

extern char** environ;

namespace prjgen::dos {

// ---- Host paths ------------------------------------------------------------

const bool host_paths_begin_with_slash = true;

std::string host_folder_of(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

std::string host_path_in(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
}

bool is_directory(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool is_program_file(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// ---- Names: DOS names on a case-sensitive file system ----------------------

namespace {

std::string join(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    if (dir.back() == '/') return dir + std::string(name);
    return dir + "/" + std::string(name);
}

// The entry named exactly name, when dir has one.
bool pick_exact(const std::string& dir, std::string_view name, std::string& picked) {
    struct stat st;
    std::string exact = join(dir, name);
    if (lstat(exact.c_str(), &st) != 0) return false;
    picked = std::move(exact);
    return true;
}

// True when a and b are equal once both are upper-cased.
bool equal_but_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

// The first entry in byte order whose upper-cased name equals the
// upper-cased name, found by reading the directory; only a name that
// matches is copied.
bool pick_listed(const std::string& dir, std::string_view name, std::string& picked) {
    std::vector<std::string> names;
    if (!list_directory(dir, names)) return false;
    const std::string* best = nullptr;
    for (const std::string& n : names)
        if (equal_but_case(n, name) && (!best || n < *best)) best = &n;
    if (!best) return false;
    picked = join(dir, *best);
    return true;
}

}  // namespace

bool list_directory(const std::string& dir, std::vector<std::string>& names) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    while (dirent* e = readdir(d)) {
        std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    closedir(d);
    return true;
}

bool pick_entry_by_listing(const std::string& dir, std::string_view name, std::string& picked) {
    return pick_exact(dir, name, picked) || pick_listed(dir, name, picked);
}

// The entries whose upper-cased name equals the upper-cased name are its
// case variants. Counted as a binary number, a bit per letter from the first
// (set: lower case), they come in byte order, as upper-case letters sort
// before lower-case ones: the first that exists is the one a reading of the
// directory would pick.
int lookup_case_variants(const std::string& dir, std::string_view name, int letters_limit, bool first_only,
                         std::vector<std::string>& found) {
    std::vector<std::size_t> letters;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (ascii_upper(name[i]) != ascii_lower(name[i])) letters.push_back(i);
    if (letters.size() > static_cast<std::size_t>(letters_limit)) return 0;
    struct stat st;
    std::string path = join(dir, name);
    const std::size_t base = path.size() - name.size();
    const std::size_t n = letters.size();
    for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
        for (std::size_t j = 0; j < n; ++j) {
            char c = name[letters[j]];
            path[base + letters[j]] = (mask >> (n - 1 - j)) & 1 ? ascii_lower(c) : ascii_upper(c);
        }
        if (lstat(path.c_str(), &st) == 0) {
            found.push_back(path);
            if (first_only) return 1;
        } else if (errno != ENOENT) {
            return -1;
        }
    }
    return 1;
}

bool pick_entry(const std::string& dir, std::string_view name, std::string& picked) {
    if (pick_exact(dir, name, picked)) return true;
    std::vector<std::string> found;
    if (lookup_case_variants(dir, name, max_variant_letters, true, found) <= 0) return pick_listed(dir, name, picked);
    if (found.empty()) return false;
    picked = std::move(found[0]);
    return true;
}

bool resolve_dos_path(std::string_view dos_path, resolved_path& out) {
    if (dos_path.empty() || has_drive(dos_path)) return false;
    std::string dir = is_separator(dos_path[0]) ? "/" : "";
    std::vector<std::string_view> parts;
    for (std::size_t i = 0; i < dos_path.size();) {
        std::size_t j = i;
        while (j < dos_path.size() && !is_separator(dos_path[j])) ++j;
        if (j > i) parts.push_back(dos_path.substr(i, j - i));
        i = j + 1;
    }
    if (parts.empty()) {  // the root itself
        out = {dir, true};
        return true;
    }
    for (std::size_t k = 0; k < parts.size(); ++k) {
        bool last = k + 1 == parts.size();
        std::string next;
        if (parts[k] == "." || parts[k] == "..") {
            next = join(dir, parts[k]);
        } else if (!pick_entry(dir, parts[k], next)) {
            if (!last) return false;
            out = {join(dir, parts[k]), false};
            return true;
        }
        if (last) {
            out = {next, true};
            return true;
        }
        if (!is_directory(next)) return false;
        dir = std::move(next);
    }
    return false;  // not reached
}

bool dos_file_in(const std::string& folder, const std::string& dos_name, std::string& path) {
    resolved_path r;
    if (!resolve_dos_path(host_path_in(folder, dos_name), r) || !r.exists || !is_program_file(r.host)) return false;
    path = r.host;
    return true;
}

// ---- Start-up and signals --------------------------------------------------

namespace {

// The temporary files of outputs not yet committed, in a list made before any
// signal can come, so that a signal handler can remove them with unlink alone.
struct temp_entry {
    volatile sig_atomic_t used;
    char path[PATH_MAX];
};
constexpr int temp_slots = 8;
temp_entry temp_files[temp_slots];

int take_slot(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < temp_slots; ++i) {
        if (temp_files[i].used) continue;
        std::memcpy(temp_files[i].path, path.c_str(), path.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);  // the name is whole before it counts
        temp_files[i].used = 1;
        return i;
    }
    return -1;
}

void free_slot(int& slot) {
    if (slot >= 0) temp_files[slot].used = 0;
    slot = -1;
}

// The terminal's settings while the pause has switched it to read one key,
// so that a signal ending the tool can put them back first (tcsetattr may be
// called from a signal handler).
struct termios saved_terminal;
volatile sig_atomic_t terminal_switched = 0;

void put_terminal_back() {
    if (terminal_switched) tcsetattr(0, TCSANOW, &saved_terminal);
}

// The signals that end the tool after its temporary files are removed.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_temp_files_and_end(int sig) {
    put_terminal_back();
    for (const temp_entry& t : temp_files)
        if (t.used) ::unlink(t.path);
    // The signal is blocked while this runs: raised again, it ends the tool
    // with its default action as soon as this returns.
    signal(sig, SIG_DFL);
    raise(sig);
}

// Sets handler (or SIG_IGN, SIG_DFL) for sig, with the ending signals
// blocked while it runs when block_ending is set.
void set_action(int sig, void (*handler)(int), bool block_ending = false) {
    struct sigaction act {};
    act.sa_handler = handler;
    sigemptyset(&act.sa_mask);
    if (block_ending)
        for (int s : ending_signals) sigaddset(&act.sa_mask, s);
    sigaction(sig, &act, nullptr);
}

// Sets handler for sig unless the tool was started with sig ignored (as
// nohup does), which stays so. The other ending signals wait while it runs.
void catch_signal(int sig, void (*handler)(int), struct sigaction* old = nullptr) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    if (old) *old = now;
    if (now.sa_handler == SIG_IGN) return;
    set_action(sig, handler, true);
}

sigset_t mask_before_hold;

}  // namespace

void open_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            ::close(null);
        }
    }
}

void catch_stop_signal(int signal, void (*handler)(int)) { catch_signal(signal, handler); }

void ignore_signal(int signal) { set_action(signal, SIG_IGN); }

void default_signal(int signal) { set_action(signal, SIG_DFL); }

void set_up_signals() {
    ignore_signal(SIGPIPE);
    ignore_signal(SIGXFSZ);
    for (int sig : ending_signals) catch_signal(sig, remove_temp_files_and_end);
}

void hold_stop_signals() {
    // All but the signals of a fault in the tool itself, which cannot wait.
    sigset_t held_mask;
    sigfillset(&held_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&held_mask, sig);
    sigprocmask(SIG_BLOCK, &held_mask, &mask_before_hold);
}

void release_stop_signals() { sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr); }

// ---- Arguments and environment ---------------------------------------------

environment read_environment() {
    environment env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    return env;
}

// ---- Directory search ------------------------------------------------------

namespace {

// What the run's last listing of a folder found for the sweep: the folder
// (its full path) and the names in it that begin with ".prjgen-", the
// temporary files and kept links of runs.
struct folder_listing {
    std::string folder;
    std::vector<std::string> run_files;
};
folder_listing run_listing;

constexpr std::string_view run_file_prefix = ".prjgen-";

// The folder's full path, the key of its listing and its sweep; "" when it
// cannot be told.
std::string full_path_of(const std::string& dir) {
    char* full = realpath(dir.empty() ? "." : dir.c_str(), nullptr);
    if (!full) return {};
    std::string path = full;
    std::free(full);
    return path;
}

// Reads a folder through once, handing each entry (valid during the call)
// and the folder's descriptor to each. The run files among the entries are
// kept for the sweep of that folder, which then does not read it again
// (run_listing). False when the folder cannot be read.
template <typename Each>
bool list_folder(const std::string& dir, Each each) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    run_listing = {full_path_of(dir), {}};
    while (dirent* e = readdir(d)) {
        std::string_view n = e->d_name;
        if (n.substr(0, run_file_prefix.size()) == run_file_prefix) run_listing.run_files.emplace_back(n);
        each(*e, dirfd(d));
    }
    closedir(d);
    return true;
}

// True when an entry of a listing is a regular file or a link to one: the
// type the listing gives settles it, but for a link or an unknown type. An
// entry that cannot be examined (an I/O error, a link that loops) counts
// too: it is a project all the same, opening it fails and the run says so.
bool lists_regular_file(int dir_fd, const char* name, unsigned char type) {
    if (type == DT_REG) return true;
    if (type != DT_LNK && type != DT_UNKNOWN) return false;
    struct stat st;
    if (fstatat(dir_fd, name, &st, 0) == 0) return S_ISREG(st.st_mode);
    return errno != ENOENT && errno != ENOTDIR;
}

// True when the last component of a pattern matches only names equal to it
// but for case: no wildcard, and an extension after its last '.' (without
// one, "name" and "name." would both match).
bool names_one_file(std::string_view last) {
    if (last.find_first_of("*?") != std::string_view::npos) return false;
    std::size_t dot = last.rfind('.');
    return dot != std::string_view::npos && dot + 1 < last.size();
}

// The search for such a name, by looking it up instead of reading the
// folder: true with the match (if any) in state, or false when the folder
// must be read after all, as the entry the name picks is not a regular file
// while another entry equal to it but for case may be.
bool search_by_lookup(const std::string& dir, std::string_view last, find_state& state) {
    if (!dos_name_ok(last)) return true;  // nor is any name equal to it but for case
    std::string picked;
    if (!pick_entry(dir, last, picked)) return true;
    if (!is_program_file(picked)) return false;
    add_match(state, last);
    return true;
}

}  // namespace

bool find_first(const std::string& pattern, find_state& state, std::string& name) {
    state = {};
    if (pattern.empty() || has_drive(pattern)) return false;
    std::size_t cut = pattern.find_last_of("\\/");
    std::string last = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    std::string dir;
    if (cut != std::string::npos) {
        resolved_path r;
        std::string dos_dir = pattern.substr(0, cut + 1);
        if (!resolve_dos_path(dos_dir, r) || !r.exists || !is_directory(r.host)) return false;
        dir = r.host;
    }
    if (names_one_file(last) && search_by_lookup(dir, last, state)) return first_match(state, name);
    // Entries that cannot match are passed over as the listing gives them.
    bool listed = list_folder(dir, [&](const dirent& e, int dir_fd) {
        std::string_view n = e.d_name;
        if (dos_match(last, n) && dos_name_ok(n) && lists_regular_file(dir_fd, e.d_name, e.d_type))
            add_match(state, n);
    });
    return listed && first_match(state, name);
}

// ---- Date and time ---------------------------------------------------------

date_time local_time() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// ---- Text files ------------------------------------------------------------

namespace {

// Opens a file, failing at once rather than waiting when it is a FIFO with no
// one at the other end; the descriptor is then blocking as usual.
int open_without_waiting(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK);
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The same for a file that must be a regular one; -1 when it is not.
int open_regular(const std::string& path, int flags) {
    int fd = open_without_waiting(path, flags);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Maps the pages of a large fresh buffer in one call rather than one page
// fault at a time, which on some hosts costs as much as reading the file,
// and in huge pages where the host gives them (fewer pages to map, which in
// a virtual machine costs the most). Only hints: where the host cannot, the
// pages come by faults as usual.
void prefault(char* p, std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
    constexpr std::size_t worth_it = 1 << 20;
    if (size < worth_it) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto first = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
    auto last = (reinterpret_cast<std::uintptr_t>(p) + size) & ~(page - 1);
    if (last <= first) return;
#if defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
    madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)size;
#endif
}

}  // namespace

text_in::~text_in() {
    if (handle >= 0) ::close(static_cast<int>(handle));
}

bool open_read(text_in& file, const std::string& name) {
    std::string path;
    if (!dos_file_in("", name, path)) return false;
    int fd = open_regular(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    file.handle = fd;
    return true;
}

bool read_all(text_in& file, std::string& text) {
    text.clear();
    int fd = static_cast<int>(file.handle);
    // Read straight into the string, sized for the whole file and one byte
    // more, so that a file of the size stat gave ends with a read of nothing.
    struct stat st;
    std::size_t expected = fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    text.reserve(expected + 1);
    prefault(text.data(), text.capacity());
    text.resize(expected + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) text.resize(2 * got);  // the file grew
        ssize_t n = ::read(fd, &text[got], text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    decode_dos_text(text);
    return true;
}

bool write_block(std::intptr_t handle, const char* p, std::size_t n) {
    const int fd = static_cast<int>(handle);
    return in_full(n, [&](std::size_t done, std::size_t left) { return ::write(fd, p + done, left); });
}

bool close_handle(std::intptr_t handle) { return ::close(static_cast<int>(handle)) == 0; }

void start_write_back(std::intptr_t handle) {
#if defined(__linux__)
    sync_file_range(static_cast<int>(handle), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)handle;
#endif
}

bool read_head(const std::string& path, std::size_t size, std::string& head) {
    int fd = open_regular(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    head.assign(size, '\0');
    std::size_t got = 0;
    bool ok = true;
    while (got < size) {
        ssize_t n = ::read(fd, &head[got], size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    head.resize(got);
    return ok;
}

// ---- Text files: the commit ------------------------------------------------

namespace {

// The folder of a host path, "." for the current one.
std::string directory_of(const std::string& path) {
    std::string folder = host_folder_of(path);
    return folder.empty() ? "." : folder;
}

std::string name_in_directory(const std::string& path) {
    std::size_t cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A new name for a temporary file beside the output at host path, or for a
// kept link of it, as temp_name makes it for this process.
std::string temp_path_beside(const std::string& path, bool kept) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto clock = static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
    std::string output = name_in_directory(path);
    if (kept) output += kept_mark;
    return directory_of(path) + "/" + temp_name(output, own_process(), own_host(), clock);
}

// A second descriptor of the open file fd, locked: it keeps the file locked
// after fd is closed, so that the sweep of another run, wherever it runs,
// can tell that this run is alive. -1 where the lock cannot be had.
int hold_locked(int fd) {
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) return -1;
    return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

void let_go_of(std::intptr_t& held) {
    if (held >= 0) ::close(static_cast<int>(held));
    held = -1;
}

// Makes an entry under a new hidden name beside the output at path with
// make(name), which makes it exclusively and is false with errno when it
// cannot; when the name is taken, another is tried. The name is put in the
// list a signal clears before the entry is made. The entry's slot in that
// list, with name set to it; -1 with errno, name untouched, on failure.
template <typename Make>
int make_beside(const std::string& path, bool kept, std::string& name, Make make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = temp_path_beside(path, kept);
        int slot = take_slot(candidate);
        if (slot < 0) {
            errno = ENAMETOOLONG;
            return -1;
        }
        if (make(candidate)) {
            name = std::move(candidate);
            return slot;
        }
        int e = errno;
        free_slot(slot);
        errno = e;
        if (e != EEXIST) return -1;
    }
    return -1;
}

// Creates the temporary file of the output at path: hidden, beside it, new.
// The file is made with mode 0666 less the umask. -1 with errno on failure.
int create_temp(text_out_host& file, const std::string& path) {
    int fd = -1;
    file.slot = make_beside(path, false, file.temp, [&fd](const std::string& temp) {
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd >= 0;
    });
    if (file.slot < 0) return -1;
    file.held = hold_locked(fd);
    return fd;
}

// Opens an existing regular file to be written in place at commit, without
// changing it yet; a symbolic link is not followed.
bool open_in_place(text_out_host& file, const std::string& path) {
    int fd = open_regular(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    file.in_place = fd;
    return true;
}

// Copies what is left to read of in to out; false on a failure of either.
bool copy_rest(int in, int out) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
        if (!write_block(out, buffer.data(), static_cast<std::size_t>(n))) return false;
    }
}

// Writes the finished text of the temporary file over the existing output,
// where the directory refuses the rename: the text is complete, so the
// output is emptied only now.
bool copy_in_place(text_out_host& file) {
    int out = open_regular(file.path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) return false;
    say_written_in_place(file);
    int in = ::open(file.temp.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0 && ftruncate(out, 0) == 0 && copy_rest(in, out);
    if (in >= 0) ::close(in);
    ok = ::close(out) == 0 && ok;
    if (ok) remove_hidden(file.temp, file.slot, file.held);
    return ok;
}

// Makes a copy of the file at from under the new name to, with its mode.
bool copy_new_file(const std::string& from, const std::string& to) {
    int in = open_regular(from, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) {
        if (in >= 0) ::close(in);
        return false;
    }
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    bool ok = out >= 0 && copy_rest(in, out);
    ::close(in);
    if (out >= 0) ok = ::close(out) == 0 && ok;
    if (!ok && out >= 0) ::unlink(to.c_str());
    return ok;
}

// True when a DOS name is one component, which the lookup takes as it is
// spelt when the folder has an entry of exactly that name.
bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && !has_drive(name) &&
           std::none_of(name.begin(), name.end(), is_separator);
}

}  // namespace

bool open_write(text_out& out, const std::string& name) {
    discard(out);
    out.refused = refusal::none;
    text_out_host& file = host_of(out);
    // An output under its exact name, the entry the DOS lookup takes first,
    // is found by one stat.
    resolved_path r;
    struct stat st {};
    if (is_plain_name(name) && lstat(name.c_str(), &st) == 0) {
        r = {name, true};
    } else {
        if (!resolve_dos_path(name, r)) return false;
        if (r.exists && lstat(r.host.c_str(), &st) != 0) return false;
    }
    bool exists = r.exists;
    bool regular = exists && S_ISREG(st.st_mode);
    // The owner's write bit is the DOS read-only attribute: such a file is
    // refused even where the process could write it (root), as DOS refuses it.
    if (regular && !(st.st_mode & S_IWUSR)) {
        out.refused = refusal::read_only;
        return false;
    }
    // A symbolic link is replaced whatever it points to; any other kind of
    // entry, or a file the process may not write, is refused.
    if (exists && !S_ISLNK(st.st_mode) &&
        (!regular || faccessat(AT_FDCWD, r.host.c_str(), W_OK, AT_EACCESS) != 0))
        return false;
    // A run started by the MAKE.EXE of the run that holds this folder's lock
    // would wait for it for ever.
    out.refused = lock_refusal(r.host);
    if (out.refused != refusal::none) return false;
    out.used = 0;
    file.failed = false;
    file.path = r.host;
    file.dos_name = name;
    file.replaces_file = regular;
    file.backup.clear();
    remove_ended_runs_files(r.host);
    int fd = create_temp(file, r.host);
    if (fd < 0) {
        // A directory that takes no new file: an existing file is written in place.
        if ((errno == EACCES || errno == EPERM) && regular) return open_in_place(file, r.host);
        return false;
    }
    if (regular) {
        // The new file takes the place of the old one with its owner and
        // group where the process may give them (otherwise it stays the
        // process's own), and with its mode bits, set last, as a change of
        // owner may clear some.
        [[maybe_unused]] int owned = fchown(fd, st.st_uid, st.st_gid);
        fchmod(fd, st.st_mode & 07777);
    }
    file.handle = fd;
    return true;
}

void remove_hidden(std::string& path, int& slot, std::intptr_t& held) {
    if (!path.empty()) ::unlink(path.c_str());
    path.clear();
    free_slot(slot);
    let_go_of(held);
}

std::string machine_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
    return name;
}

std::uint64_t own_process() { return static_cast<std::uint64_t>(getpid()); }

// A process that cannot be signalled only for want of permission is alive.
bool process_ended(std::uint64_t process) {
    auto pid = static_cast<pid_t>(process);
    return static_cast<std::uint64_t>(pid) == process && pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

namespace {

// The sweep's one decision: whether the entry name of the folder dir, which
// leftover_of says a run of the tool left (l), is its ended run's. A live run
// holds a lock on each of its files, whatever namespace or machine it runs
// on: the file is an ended run's only when this process can take that lock.
// It is kept all the same while a live process of this machine has the
// run's number (a run that has just made the file and not yet locked it).
// Where the file system takes no locks, the process number alone tells. On
// true, lock holds the file locked (-1 where there are no locks) until the
// caller closes it, so that no other sweep takes it meanwhile.
bool leftover_of_ended_run(int dir, const char* name, const leftover& l, int& lock) {
    lock = -1;
    bool here = l.host == own_host();
    if (here && l.process != own_process() && !process_ended(l.process)) return false;
    int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        bool no_locks = errno != EWOULDBLOCK && errno != EINTR;
        ::close(fd);
        return no_locks && here;
    }
    // Still the file of that name (another sweep may have removed it).
    struct stat locked, named;
    if (fstat(fd, &locked) != 0 || fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        locked.st_ino != named.st_ino || locked.st_dev != named.st_dev) {
        ::close(fd);
        return false;
    }
    lock = fd;
    return true;
}

// What the sweep found of one ended run's.
struct ended_file {
    std::string name;
    leftover what;
    int lock;
    bool stays = false;  // left for a later sweep
};

bool same_file(int dir, const std::string& a, const std::string& b) {
    struct stat x, y;
    return fstatat(dir, a.c_str(), &x, AT_SYMLINK_NOFOLLOW) == 0 && fstatat(dir, b.c_str(), &y, AT_SYMLINK_NOFOLLOW) == 0 &&
           x.st_ino == y.st_ino && x.st_dev == y.st_dev;
}

// Puts back, from the kept links of each ended run, the old file of a pair
// that run's kill left mixed. The renames are made under the folder's lock;
// where a live run holds it (and is about to replace the pair itself), the
// run's kept links stay for a later sweep.
void put_back_mixed_pairs(int dir, std::vector<ended_file>& found) {
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (!found[i].what.kept || found[i].stays) continue;
        std::vector<ended_file*> links;
        std::vector<bool> still;
        for (std::size_t j = i; j < found.size(); ++j) {
            ended_file& f = found[j];
            if (!f.what.kept || f.what.process != found[i].what.process || f.what.host != found[i].what.host) continue;
            links.push_back(&f);
            still.push_back(same_file(dir, f.name, f.what.output));
        }
        std::vector<std::size_t> back = to_put_back(still);
        if (back.empty()) continue;
        int lock = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        bool locked = lock >= 0 && (flock(lock, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK);
        for (ended_file* f : links) f->stays = !locked;
        if (locked)
            for (std::size_t k : back) renameat(dir, links[k]->name.c_str(), dir, links[k]->what.output.c_str());
        if (lock >= 0) ::close(lock);
    }
}

// The sweep of a folder: of names, the entries of the folder dir that begin
// with ".prjgen-" as one listing of it in this run gave them, puts back the
// old file of a pair an ended run's kill left mixed, then removes the files
// of runs that have ended. An entry gone since the listing is passed over.
void sweep_leftovers(const std::string& dir, const std::vector<std::string>& names) {
    int dir_fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return;
    std::vector<ended_file> found;
    for (const std::string& n : names) {
        leftover l;
        int lock;
        if (leftover_of(n, l) && leftover_of_ended_run(dir_fd, n.c_str(), l, lock))
            found.push_back({n, std::move(l), lock});
    }
    put_back_mixed_pairs(dir_fd, found);
    for (const ended_file& f : found) {
        if (!f.stays) unlinkat(dir_fd, f.name.c_str(), 0);
        if (f.lock >= 0) ::close(f.lock);
    }
    ::close(dir_fd);
}

}  // namespace

void remove_ended_runs_files(const std::string& path) {
    std::string dir = directory_of(path);
    std::string key = full_path_of(dir);
    if (key.empty() || !first_sweep_of(key)) return;
    // The folder the search read is not read again: its listing found the
    // run files already.
    if (key != run_listing.folder && !list_folder(dir, [](const dirent&, int) {})) return;
    sweep_leftovers(dir, run_listing.run_files);
}

std::intptr_t open_directory_lock(const std::string& path) {
    return ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

#if defined(__linux__)
namespace {

extern "C" void wake_up(int) {}

// Waits for the lock in the kernel, where /proc/locks lists the wait (so
// that a crossed run can see it), until a timer ends it after milliseconds.
// The flock call's result, with errno.
int wait_in_kernel(int fd, int milliseconds) {
    static const int timer_signal = [] {
        struct sigaction act {};
        act.sa_handler = wake_up;  // no SA_RESTART: the signal ends the wait
        sigemptyset(&act.sa_mask);
        sigaction(SIGRTMIN, &act, nullptr);
        return SIGRTMIN;
    }();
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = timer_signal;
    timer_t timer;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return flock(fd, LOCK_EX | LOCK_NB);
    itimerspec when{};
    when.it_value.tv_sec = milliseconds / 1000;
    when.it_value.tv_nsec = (milliseconds % 1000) * 1000000L;
    timer_settime(timer, 0, &when, nullptr);
    int rc = flock(fd, LOCK_EX);
    int e = errno;
    timer_delete(timer);
    errno = e;
    return rc;
}

// The whole text of a small file (one of /proc); empty when it cannot be read.
std::string read_small_file(const char* path) {
    std::string text;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// The process number of a process's parent; 0 when it cannot be read.
std::uint64_t parent_of(std::uint64_t process) {
    std::string status = read_small_file(("/proc/" + std::to_string(process) + "/status").c_str());
    std::size_t ppid = status.find("\nPPid:");
    return ppid == std::string::npos ? 0 : std::strtoull(status.c_str() + ppid + 7, nullptr, 10);
}

// A process's parent, its parent's parent and so on, up to the first.
std::vector<std::uint64_t> ancestors_of(std::uint64_t process) {
    std::vector<std::uint64_t> up;
    for (std::uint64_t p = parent_of(process); p > 0 && up.size() < 4096; p = parent_of(p)) {
        up.push_back(p);
        if (p == 1) break;
    }
    return up;
}

}  // namespace
#endif

refusal wait_never_ends(std::intptr_t lock) {
#if defined(__linux__)
    struct stat st;
    if (lock < 0 || fstat(static_cast<int>(lock), &st) != 0) return refusal::none;
    std::vector<file_lock> locks = flock_lines(read_small_file("/proc/locks"));
    ancestry others;
    for (const file_lock& l : locks)
        if (l.waiting && l.process != 0) others.emplace(l.process, ancestors_of(l.process));
    return held_lock_refusal(locks, {major(st.st_dev), minor(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
                             ancestors_of(own_process()), others);
#else
    (void)lock;
    return refusal::none;
#endif
}

bool wait_for_lock(std::intptr_t& lock, int milliseconds) {
    if (lock < 0) return true;
    int fd = static_cast<int>(lock);
#if defined(__linux__)
    if (milliseconds > 0) {
        if (wait_in_kernel(fd, milliseconds) == 0) return true;
        if (errno == EINTR || errno == EWOULDBLOCK) return false;
        ::close(fd);  // refused (a file system without locks): the commit goes ahead unlocked
        lock = -1;
        return true;
    }
#endif
    if (milliseconds < 0) {
        while (flock(fd, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            break;  // refused (a file system without locks): the commit goes ahead unlocked
        }
        return true;
    }
    // Tried again at growing intervals until the time is up.
    timespec start{}, now{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    long pause_ns = 1000000;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd);
            lock = -1;
            return true;
        }
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long waited_ms = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (waited_ms >= milliseconds) return false;
        timespec pause{0, pause_ns};
        nanosleep(&pause, nullptr);
        pause_ns = std::min(pause_ns * 2, 16000000L);
    }
}

void unlock_directory(std::intptr_t lock) {
    if (lock >= 0) ::close(static_cast<int>(lock));
}

void keep_old(const text_out_host& file, kept_file& kept) {
    kept = {};
    if (file.temp.empty()) return;  // written in place: nothing is renamed over it
    struct stat st, dir_st;
    if (lstat(file.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    // In a sticky directory a link to another user's file could not be
    // removed again.
    std::string dir = directory_of(file.path);
    if (stat(dir.c_str(), &dir_st) != 0 || ((dir_st.st_mode & S_ISVTX) && st.st_uid != geteuid())) return;
    kept.slot = make_beside(file.path, true, kept.path, [&file](const std::string& link_name) {
        return ::link(file.path.c_str(), link_name.c_str()) == 0;
    });
    if (kept.slot < 0) return;
    int fd = ::open(kept.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    kept.held = hold_locked(fd);
    if (fd >= 0) ::close(fd);
}

bool entry_beside(const std::string& output, const std::string& dos_name, std::string& path) {
    std::string dir = host_folder_of(output);
    if (pick_entry(dir, dos_name, path)) return true;
    path = join(dir, dos_name);
    return false;
}

bool make_backup(const text_out_host& file) {
    if (::link(file.path.c_str(), file.backup.c_str()) == 0) return true;
    // A file system without hard links, or one that keeps them to the owner.
    return errno != EEXIST && copy_new_file(file.path, file.backup);
}

bool put_in_place(text_out& out) {
    text_out_host& file = host_of(out);
    if (file.handle != -1) return false;  // not closed
    if (!file.temp.empty()) {
        if (::rename(file.temp.c_str(), file.path.c_str()) != 0)
            return (errno == EPERM || errno == EACCES) && copy_in_place(file);
        file.temp.clear();
        free_slot(file.slot);
        let_go_of(file.held);
        return true;
    }
    if (file.in_place == -1) return false;
    int fd = static_cast<int>(file.in_place);
    file.in_place = -1;
    say_written_in_place(file);
    bool ok = ftruncate(fd, 0) == 0 && write_text(fd, text_of(out), file.dos_text);
    return close_handle(fd) && ok;
}

// ---- Console ---------------------------------------------------------------

namespace {

// True when the standard input is a terminal and the tool runs in its
// foreground: only then may it switch the terminal or drop its input, which
// from the background would stop the tool.
bool foreground_terminal() { return isatty(0) && tcgetpgrp(0) == getpgrp(); }

// Further signals that would end the tool without a word; while the terminal
// is switched they put it back first.
constexpr int other_ending_signals[] = {SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2};

// The terminal switched, for one read, to deliver each key as it is typed:
// no line editing, no echo, and no signal keys, so that Ctrl-C is read as the
// byte 3. Put back as it was when this ends, or by a signal that ends the
// tool meanwhile.
struct key_mode {
    bool on = false;
    struct sigaction old[std::size(other_ending_signals)] {};
    key_mode() {
        if (!foreground_terminal() || tcgetattr(0, &saved_terminal) != 0) return;
        struct termios keys = saved_terminal;
        keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        for (std::size_t i = 0; i < std::size(other_ending_signals); ++i)
            catch_signal(other_ending_signals[i], remove_temp_files_and_end, &old[i]);
        terminal_switched = 1;
        on = true;
        tcsetattr(0, TCSANOW, &keys);
    }
    ~key_mode() {
        if (!on) return;
        tcsetattr(0, TCSANOW, &saved_terminal);
        terminal_switched = 0;
        for (std::size_t i = 0; i < std::size(other_ending_signals); ++i)
            sigaction(other_ending_signals[i], &old[i], nullptr);
    }
    key_mode(const key_mode&) = delete;
    key_mode& operator=(const key_mode&) = delete;
};

}  // namespace

int read_key() {
    // The terminal is switched before the prompt goes out, so that a key
    // typed as soon as it shows is read as typed.
    key_mode mode;
    std::fflush(stdout);
    unsigned char c;
    for (;;) {
        ssize_t n = ::read(0, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) return -1;
        // Ctrl-C typed at the terminal shows as DOS showed it at the
        // console, ending the prompt's line.
        if (c == 3 && mode.on) {
            out("^C\n");
            std::fflush(stdout);
        }
        return c;
    }
}

// ---- Programs --------------------------------------------------------------

namespace {

// How a PATH element resolved earlier in the run, and what the program's
// name picked in the folder it names. A folder's change time moves on with
// every entry made, removed or renamed in it, so while a stat of the folder
// shows the same folder (device and inode) with the same change time, the
// same name picks the same entry there. Resolving the element again would
// only repeat the lookups: a batch over many projects behind a long PATH
// would pay dozens of failing stats per element and project.
struct path_folder {
    std::string element, name;  // the PATH element and the program's DOS name
    std::string folder;         // the host folder the element names
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
    std::string picked;    // the entry the name picked, as a host path; "": none
    bool regular = false;  // picked is a regular file itself, not a link to one
};
std::vector<path_folder> path_folders;

bool same_folder(const struct stat& st, const path_folder& f) {
    return st.st_dev == f.device && st.st_ino == f.inode && st.st_ctim.tv_sec == f.changed.tv_sec &&
           st.st_ctim.tv_nsec == f.changed.tv_nsec;
}

// The program name in the folder a PATH element names, as dos_file_in finds
// it, with what an earlier lookup in the run found there trusted again
// after one stat of the folder. An outcome is kept only when the folder
// last changed well before the lookup began: a file system keeps its times
// in steps of its clock (FAT in steps of two seconds), and a change made in
// the same step as the lookup could leave the change time as it was.
bool program_in(const std::string& element, const std::string& name, std::string& path) {
    if (element.empty()) return dos_file_in("", name, path);
    auto known = std::find_if(path_folders.begin(), path_folders.end(),
                              [&](const path_folder& f) { return f.element == element && f.name == name; });
    struct stat st;
    if (known != path_folders.end() && stat(known->folder.c_str(), &st) == 0 && same_folder(st, *known)) {
        if (known->picked.empty() || !(known->regular || is_program_file(known->picked))) return false;
        path = known->picked;
        return true;
    }
    timespec began{};
    clock_gettime(CLOCK_REALTIME_COARSE, &began);
    resolved_path r;
    path_folder f;
    f.element = element;
    f.name = name;
    if (!resolve_dos_path(element, r) || !r.exists || stat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    f.folder = r.host;
    f.device = st.st_dev;
    f.inode = st.st_ino;
    f.changed = st.st_ctim;
    struct stat entry;
    if (pick_entry(f.folder, name, f.picked) && lstat(f.picked.c_str(), &entry) == 0)
        f.regular = S_ISREG(entry.st_mode);
    else
        f.picked.clear();
    bool found = !f.picked.empty() && (f.regular || is_program_file(f.picked));
    if (found) path = f.picked;
    constexpr time_t coarsest_step = 2;  // seconds
    if (f.changed.tv_sec + coarsest_step < began.tv_sec) {
        if (known != path_folders.end())
            *known = std::move(f);
        else
            path_folders.push_back(std::move(f));
    }
    return found;
}

// A DOS program found is passed over: this host cannot start it, and a DOS
// MAKE kept in the project's folder is left to the emulator's DOS.
bool find_program(const std::string& name, const environment& env, std::string& path) {
    auto usable = [&](bool found, const std::string& dir) {
        if (!found) return false;
        if (!is_dos_program(path)) return true;
        say_dos_program_passed_over(dir);
        return false;
    };
    if (usable(dos_file_in("", name, path), "")) return true;
    for (const std::string& element : path_elements(env, ':'))
        if (usable(program_in(element, name, path), element)) return true;
    return false;
}

// Ignores Ctrl-C and Ctrl-\ in the tool while a started program runs, as
// system() does, so the key ends the program and the run goes on.
struct ignore_interrupts {
    struct sigaction old_int {}, old_quit {};
    ignore_interrupts() {
        sigaction(SIGINT, nullptr, &old_int);
        sigaction(SIGQUIT, nullptr, &old_quit);
        ignore_signal(SIGINT);
        ignore_signal(SIGQUIT);
    }
    ~ignore_interrupts() {
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
    }
};

// The program running, and the signal passed on to it, for the handler below.
volatile sig_atomic_t running_program = 0;
volatile sig_atomic_t passed_on = 0;

extern "C" void pass_on(int sig) {
    passed_on = sig;
    if (running_program > 0) kill(static_cast<pid_t>(running_program), sig);
}

// SIGTERM and SIGHUP, blocked until the program is started and then passed
// on to it while it runs.
struct pass_on_requests {
    sigset_t requests {}, old_mask {};
    struct sigaction old_term {}, old_hup {};
    bool passing = false;
    pass_on_requests() {
        sigemptyset(&requests);
        sigaddset(&requests, SIGTERM);
        sigaddset(&requests, SIGHUP);
        sigprocmask(SIG_BLOCK, &requests, &old_mask);
    }
    void started(pid_t pid) {
        passed_on = 0;
        running_program = pid;
        catch_signal(SIGTERM, pass_on, &old_term);
        catch_signal(SIGHUP, pass_on, &old_hup);
        passing = true;
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    }
    ~pass_on_requests() {
        sigprocmask(SIG_BLOCK, &requests, nullptr);
        running_program = 0;
        if (passing) {
            sigaction(SIGTERM, &old_term, nullptr);
            sigaction(SIGHUP, &old_hup, nullptr);
        }
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    }
};

// The attributes of a spawn, given back when it is done.
struct spawn_attributes {
    posix_spawnattr_t attr;
    bool ready = false;
    spawn_attributes() { ready = posix_spawnattr_init(&attr) == 0; }
    ~spawn_attributes() {
        if (ready) posix_spawnattr_destroy(&attr);
    }
};

// Starts the program at path with the argument vector args (args[0] is
// argument zero) and env as its whole environment, the signals of defaults
// at their default dispositions and none blocked, once the console streams
// are flushed. 0 with its process id in pid, or the host's error number.
int spawn_program(const std::string& path, const std::vector<std::string>& args, const environment& env,
                  std::initializer_list<int> defaults, pid_t& pid) {
    std::vector<char*> argv = c_strings(args), envp = c_strings(env);
    spawn_attributes setup;
    if (!setup.ready) return ENOMEM;
    sigset_t to_default, empty;
    sigemptyset(&to_default);
    for (int sig : defaults) sigaddset(&to_default, sig);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&setup.attr, &to_default);
    posix_spawnattr_setsigmask(&setup.attr, &empty);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::fflush(stdout);
    std::fflush(stderr);
    return posix_spawn(&pid, path.c_str(), nullptr, &setup.attr, argv.data(), envp.data());
}

}  // namespace

std::vector<char*> c_strings(const std::vector<std::string>& strings) {
    std::vector<char*> v;
    for (const auto& s : strings) v.push_back(const_cast<char*>(s.c_str()));
    v.push_back(nullptr);
    return v;
}

bool is_dos_program(const std::string& path) {
    int fd = open_regular(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[2];
    bool dos = ::read(fd, head, 2) == 2 && head[0] == 'M' && head[1] == 'Z';
    ::close(fd);
    return dos;
}

int completion_of(unsigned long status) {
    const int st = static_cast<int>(status);
    if (WIFEXITED(st)) return completion_word(ended_normally, WEXITSTATUS(st));
    if (WIFSIGNALED(st) && WTERMSIG(st) == SIGINT) return completion_word(ended_by_ctrl_c, 0);
    return completion_word(ended_otherwise, 0);
}

int run_program(const std::string& name, const std::string& tail, const environment& env) {
    if (tail.size() > max_tail) return start_failed;
    std::string path;
    if (!find_program(name, env, path)) return start_failed;

    std::vector<std::string> args = split_tail(tail);
    args.insert(args.begin(), name);
    // Keys typed ahead on the terminal are dropped, as DOS drops them when
    // it starts a program: they do not answer a later pause.
    if (foreground_terminal()) tcflush(0, TCIFLUSH);
    int status = 0;
    {
        ignore_interrupts guard;
        pass_on_requests requests;
        pid_t pid;
        if (spawn_program(path, args, env, {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ}, pid) != 0) return start_failed;
        requests.started(pid);
        // Waited for without reaping first, so that a signal passed on can
        // never reach another process that took the number.
        siginfo_t info;
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
            if (errno != EINTR) break;
        }
        running_program = 0;
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) return start_failed;
        }
    }
    if (passed_on) end_by_signal(passed_on);
    return completion_of(static_cast<unsigned>(status));
}

// ---- Exit ------------------------------------------------------------------

void end_by_signal(int signal) {
    std::fflush(stdout);
    std::fflush(stderr);
    default_signal(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    std::_Exit(128 + signal);  // not reached for a signal that ends a process
}

// ---- Heap ------------------------------------------------------------------

// A block of whole 2 MB pages is placed on a 2 MB boundary and offered to the
// kernel for huge pages: a large project then takes one page fault per 2 MB
// instead of one per 4 KB, and on some hosts those faults cost more than all
// the rest of the conversion.
void* new_heap_block(std::size_t size) {
#if defined(MADV_HUGEPAGE)
    constexpr std::size_t huge_page = 1 << 21;
    if (size % huge_page == 0) {
        void* block = std::aligned_alloc(huge_page, size);
        if (block) madvise(block, size, MADV_HUGEPAGE);  // only a hint: failure changes nothing
        return block;
    }
#endif
    return std::malloc(size);
}

}  // namespace prjgen::dos
