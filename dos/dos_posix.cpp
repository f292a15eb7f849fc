// The POSIX host: DOS names on a case-sensitive file system, and the host
// calls of dos.h and host.h, in the order of dos.h's sections; the host side
// of the commit has a section of its own after the text files.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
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

// The first entry in byte order whose upper-cased name equals the
// upper-cased name, found by reading the directory.
bool pick_listed(const std::string& dir, std::string_view name, std::string& picked) {
    std::vector<std::string> names;
    if (!list_directory(dir, names)) return false;
    std::string want = ascii_upper(name);
    const std::string* best = nullptr;
    for (const auto& n : names)
        if (ascii_upper(n) == want && (!best || n < *best)) best = &n;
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
bool pick_entry(const std::string& dir, std::string_view name, std::string& picked) {
    if (pick_exact(dir, name, picked)) return true;
    std::vector<std::size_t> letters;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (ascii_upper(name[i]) != ascii_lower(name[i])) letters.push_back(i);
    if (letters.size() > static_cast<std::size_t>(max_variant_letters)) return pick_listed(dir, name, picked);
    struct stat st;
    std::string path = join(dir, name);
    const std::size_t base = path.size() - name.size();
    const std::size_t n = letters.size();
    for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
        for (std::size_t j = 0; j < n; ++j) {
            char c = name[letters[j]];
            path[base + letters[j]] = (mask >> (n - 1 - j)) & 1 ? ascii_lower(c) : ascii_upper(c);
        }
        if (path.compare(base, name.size(), name) == 0) continue;  // the exact name, tried first
        if (lstat(path.c_str(), &st) == 0) {
            picked = std::move(path);
            return true;
        }
        if (errno != ENOENT) return pick_listed(dir, name, picked);
    }
    return false;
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
    sigset_t held_mask;
    sigemptyset(&held_mask);
    for (int sig : ending_signals) sigaddset(&held_mask, sig);
    sigprocmask(SIG_BLOCK, &held_mask, &mask_before_hold);
}

void release_stop_signals() { sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr); }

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

// ---- Arguments and environment ---------------------------------------------

environment read_environment() {
    environment env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    return env;
}

// ---- Directory search ------------------------------------------------------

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
    std::vector<std::string> names;
    if (!list_directory(dir, names)) return false;
    for (const auto& n : names) {
        if (!dos_name_ok(n) || !dos_match(last, n) || !is_program_file(join(dir, n))) continue;
        add_match(state, n);
    }
    return first_match(state, name);
}

// ---- Date and time ---------------------------------------------------------

date_time local_time() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    date_time d;
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    d.second = tm.tm_sec;
    return d;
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
// fault at a time, which on some hosts costs as much as reading the file.
// Only a hint: where the host cannot, the pages come by faults as usual.
void prefault(char* p, std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
    constexpr std::size_t worth_it = 1 << 20;
    if (size < worth_it) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto first = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
    auto last = (reinterpret_cast<std::uintptr_t>(p) + size) & ~(page - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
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

// A new name for a temporary file beside the output at host path, as
// temp_name makes it for this process.
std::string temp_path_beside(const std::string& path) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto clock = static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
    return directory_of(path) + "/" +
           temp_name(name_in_directory(path), own_process(), own_host(), clock);
}

// Makes an entry under a new hidden name beside the output at path with
// make(name), which makes it exclusively and is false with errno when it
// cannot; when the name is taken, another is tried. The name is put in the
// list a signal clears before the entry is made. The entry's slot in that
// list, with name set to it; -1 with errno, name untouched, on failure.
template <typename Make>
int make_beside(const std::string& path, std::string& name, Make make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = temp_path_beside(path);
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
    file.slot = make_beside(path, file.temp, [&fd](const std::string& temp) {
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd >= 0;
    });
    return file.slot >= 0 ? fd : -1;
}

// Opens an existing regular file to be written in place at commit, without
// changing it yet; a symbolic link is not followed.
bool open_in_place(text_out_host& file, const std::string& path) {
    int fd = open_regular(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    file.in_place = fd;
    return true;
}

// Writes the finished text of the temporary file over the existing output,
// where the directory refuses the rename: the text is complete, so the
// output is emptied only now.
bool copy_in_place(text_out_host& file) {
    int out = open_regular(file.path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) return false;
    int in = ::open(file.temp.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0 && ftruncate(out, 0) == 0;
    std::vector<char> buffer(1 << 16);
    while (ok) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = write_block(out, buffer.data(), static_cast<std::size_t>(n));
    }
    if (in >= 0) ::close(in);
    ok = ::close(out) == 0 && ok;
    if (ok) {
        ::unlink(file.temp.c_str());
        file.temp.clear();
        free_slot(file.slot);
    }
    return ok;
}

}  // namespace

bool open_write(text_out& out, const std::string& name) {
    discard(out);
    text_out_host& file = host_of(out);
    resolved_path r;
    if (!resolve_dos_path(name, r)) return false;
    struct stat st {};
    bool exists = r.exists;
    if (exists && lstat(r.host.c_str(), &st) != 0) return false;
    bool regular = exists && S_ISREG(st.st_mode);
    // A symbolic link is replaced whatever it points to; any other kind of
    // entry, or a file the process may not write, is refused.
    if (exists && !S_ISLNK(st.st_mode) &&
        (!regular || faccessat(AT_FDCWD, r.host.c_str(), W_OK, AT_EACCESS) != 0))
        return false;
    out.used = 0;
    file.failed = false;
    file.path = r.host;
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

void discard(text_out& out) {
    if (!out.host) return;
    text_out_host& file = *out.host;
    if (file.handle != -1) ::close(static_cast<int>(file.handle));
    if (file.in_place != -1) ::close(static_cast<int>(file.in_place));
    file.handle = file.in_place = -1;
    if (!file.temp.empty()) ::unlink(file.temp.c_str());
    file.temp.clear();
    free_slot(file.slot);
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

void remove_ended_runs_files(const std::string& path) {
    std::string dir = directory_of(path);
    char* full = realpath(dir.c_str(), nullptr);
    if (!full) return;
    std::string key = full;
    std::free(full);
    if (!first_sweep_of(key)) return;
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d))
        if (left_by_ended_run(e->d_name)) unlinkat(dirfd(d), e->d_name, 0);
    closedir(d);
}

std::intptr_t open_directory_lock(const std::string& path) {
    return ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool wait_for_lock(std::intptr_t& lock, int milliseconds) {
    if (lock < 0) return true;
    int fd = static_cast<int>(lock);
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
    kept.slot = make_beside(file.path, kept.path, [&file](const std::string& link_name) {
        return ::link(file.path.c_str(), link_name.c_str()) == 0;
    });
}

void let_go(kept_file& kept) {
    if (!kept.path.empty()) ::unlink(kept.path.c_str());
    kept.path.clear();
    free_slot(kept.slot);
}

bool put_in_place(text_out& out) {
    text_out_host& file = host_of(out);
    if (file.handle != -1) return false;  // not closed
    if (!file.temp.empty()) {
        if (::rename(file.temp.c_str(), file.path.c_str()) != 0)
            return (errno == EPERM || errno == EACCES) && copy_in_place(file);
        file.temp.clear();
        free_slot(file.slot);
        return true;
    }
    if (file.in_place == -1) return false;
    int fd = static_cast<int>(file.in_place);
    file.in_place = -1;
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
        return n == 1 ? c : -1;
    }
}

// ---- Programs --------------------------------------------------------------

namespace {

bool find_program(const std::string& name, const environment& env, std::string& path) {
    if (dos_file_in("", name, path)) return true;
    for (const std::string& dir : path_elements(env, ':'))
        if (dos_file_in(dir, name, path)) return true;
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
