// The POSIX host's calls of a shared emulator (see supervise.h).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <poll.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#include <sys/prctl.h>
#endif
#if defined(__APPLE__) || defined(__FreeBSD__)
#include <sys/sysctl.h>
#include <sys/types.h>
#endif
#ifdef __FreeBSD__
#include <sys/user.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/supervise/inside.h"

namespace prjgen::dos {

// ---- Reads and sends in full -----------------------------------------------

namespace {

// Reads exactly n bytes from an open descriptor; false on a failure or when
// the data ends first. A read cut short by a signal is made again.
bool read_exactly(int fd, char* p, std::size_t n) {
    return in_full(n, [&](std::size_t done, std::size_t left) { return ::read(fd, p + done, left); });
}

// Sends n bytes in full on a socket; false on any failure. The other end
// having gone fails the send rather than raising SIGPIPE.
bool send_all(int fd, const char* p, std::size_t n) {
    return in_full(n, [&](std::size_t done, std::size_t left) { return ::send(fd, p + done, left, MSG_NOSIGNAL); });
}

}  // namespace

// ---- Stop signals ----------------------------------------------------------

void pause_for(int milliseconds) {
    struct timespec t = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&t, nullptr);  // a signal cuts it short
}

// ---- The private folder ----------------------------------------------------

namespace {

constexpr const char* folder_prefix = "prjgen-dosbox.";

int fd_of(const private_folder& f) { return static_cast<int>(f.handle); }

const std::string* entry_of(const environment& env, std::string_view name) {
    for (const auto& e : env)
        if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=') return &e;
    return nullptr;
}

// The host folder for temporary files: TMPDIR (which may have been
// upper-cased) as the host or the DOS matching finds it, else /tmp.
std::string temporary_base(const environment& env) {
    std::string folder;
    if (const std::string* tmpdir = entry_of(env, "TMPDIR"); tmpdir && resolve_folder(tmpdir->substr(7), folder))
        return folder;
    return "/tmp";
}

// A listing of the open folder fd through a handle of its own (closedir
// leaves fd open); nullptr when none can be had.
DIR* listing_of(int fd) {
    int own = dup(fd);
    DIR* dir = own < 0 ? nullptr : fdopendir(own);
    if (!dir && own >= 0) ::close(own);
    return dir;
}

// Removes everything in the open folder fd, never following a link and never
// leaving the file system: each entry is reached from the folder's handle,
// so that renaming the folder or a part of it meanwhile redirects nothing.
void empty_folder(int fd, int depth = 0) {
    DIR* dir = listing_of(fd);
    if (!dir) return;
    struct stat top;
    const bool known = fstat(fd, &top) == 0;
    std::vector<std::string> names;
    while (struct dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(dir);
    for (const auto& name : names) {
        struct stat st;
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode) && depth < 16 && known && st.st_dev == top.st_dev) {
            int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                empty_folder(sub, depth + 1);
                ::close(sub);
            }
            unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(fd, name.c_str(), 0);
        }
    }
}

// The same file system object: the one open at fd and the one at st.
bool same_object(int fd, const struct stat& st) {
    struct stat held;
    return fstat(fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino;
}

// Removes the folder open at fd, whose name in base is name: its entries
// through the handle, then the folder itself where it is still under that
// name (an empty folder only: one put in its place is left alone if it holds
// anything).
void remove_folder_at(int base, const std::string& name, int fd) {
    empty_folder(fd);
    struct stat st;
    if (fstatat(base, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && same_object(fd, st))
        unlinkat(base, name.c_str(), AT_REMOVEDIR);
}

// The private folders of ended runs: this user's, and no longer locked by a
// living run. One made in the last seconds may not be locked yet: left.
void remove_ended_folders(const std::string& base) {
    int base_fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base_fd < 0) return;
    DIR* dir = listing_of(base_fd);
    if (!dir) {
        ::close(base_fd);
        return;
    }
    const std::string prefix = folder_prefix;
    std::vector<std::string> names;
    while (struct dirent* e = readdir(dir))
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) names.push_back(e->d_name);
    closedir(dir);
    const time_t now = time(nullptr);
    for (const auto& name : names) {
        int fd = openat(base_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && now - st.st_ctime >= 2 &&
            flock(fd, LOCK_EX | LOCK_NB) == 0)
            remove_folder_at(base_fd, name, fd);
        ::close(fd);
    }
    ::close(base_fd);
}

// The folder of a host path and its last name.
void split_path(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool safe_from_others(const std::string& folder, std::string& error) {
    char* real = realpath(folder.c_str(), nullptr);
    if (!real) {
        error = "the folder " + folder + " cannot be looked at: " + std::strerror(errno);
        return false;
    }
    const std::string path = real;
    std::free(real);
    auto safe = [&error](const std::string& at) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0) {
            error = "the folder " + at + " cannot be looked at: " + std::strerror(errno);
            return false;
        }
        if (st.st_uid != 0 && st.st_uid != geteuid()) {
            error = "the folder " + at + " belongs to another user";
            return false;
        }
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX)) {
            error = "the folder " + at + " may be written by others and has no sticky bit";
            return false;
        }
        return true;
    };
    // Each folder from the root down: "/", "/a", "/a/b", ...
    if (!safe("/")) return false;
    for (std::size_t end = path.find('/', 1); path.size() > 1; end = path.find('/', end + 1)) {
        if (!safe(path.substr(0, end))) return false;
        if (end == std::string::npos) break;
    }
    return true;
}

private_folder::~private_folder() {
    if (handle < 0) return;
    std::string base, name;
    split_path(path, base, name);
    int base_fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base_fd >= 0) {
        remove_folder_at(base_fd, name, fd_of(*this));
        ::close(base_fd);
    } else {
        empty_folder(fd_of(*this));
    }
    ::close(fd_of(*this));
}

bool open_private_folder(const environment& env, private_folder& folder, std::string& error) {
    const std::string base = temporary_base(env);
    struct stat st;
    if (stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "the temporary folder " + base + " is not there";
        return false;
    }
    if ((st.st_mode & (S_IWOTH | S_IWGRP)) && !(st.st_mode & S_ISVTX)) {
        error = "the temporary folder " + base +
                " may be written by others and has no sticky bit, so another user could swap the files of a run; "
                "set TMPDIR to a folder of your own";
        return false;
    }
    remove_ended_folders(base);
    std::string name = host_path_in(base, std::string(folder_prefix) + "XXXXXX");
    if (!mkdtemp(name.data())) {  // made with mode 0700
        error = "cannot make a temporary folder in " + base + ": " + std::strerror(errno);
        return false;
    }
    int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat made;
    if (fd < 0 || fstat(fd, &made) != 0 || made.st_uid != geteuid() || (made.st_mode & 077) != 0 ||
        flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0) ::close(fd);
        error = "the temporary folder " + name + " was changed by someone else while it was made";
        return false;
    }
    folder.path = name;
    folder.handle = fd;
    return true;
}

bool create_in(const private_folder& folder, const std::string& name, std::string_view bytes) {
    unlinkat(fd_of(folder), name.c_str(), 0);
    int fd = openat(fd_of(folder), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = write_block(fd, bytes.data(), bytes.size());
    return ::close(fd) == 0 && ok;
}

bool rename_in(const private_folder& folder, const std::string& from, const std::string& to) {
    return renameat(fd_of(folder), from.c_str(), fd_of(folder), to.c_str()) == 0;
}

void remove_in(const private_folder& folder, const std::string& name) { unlinkat(fd_of(folder), name.c_str(), 0); }

bool read_in(const private_folder& folder, const std::string& name, std::uint64_t& offset, std::string& text) {
    int fd = openat(fd_of(folder), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = pread(fd, buf, sizeof buf, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    return ok;
}

bool link_in(const private_folder& folder, const std::string& name, const std::string& target) {
    unlinkat(fd_of(folder), name.c_str(), 0);
    return symlinkat(target.c_str(), fd_of(folder), name.c_str()) == 0;
}

#ifdef __linux__
folder_watch::~folder_watch() {
    if (handle >= 0) ::close(static_cast<int>(handle));
}

bool watch_folder(const private_folder& folder, folder_watch& watch) {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return false;
    // The folder this process holds open, not whatever stands at its path:
    // someone who may rename TMPDIR could have put another folder there.
    const std::string held = "/proc/self/fd/" + std::to_string(fd_of(folder));
    if (inotify_add_watch(fd, held.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO) < 0) {
        ::close(fd);
        return false;
    }
    watch.handle = fd;
    return true;
}
#else
folder_watch::~folder_watch() = default;

bool watch_folder(const private_folder&, folder_watch&) { return false; }
#endif

// ---- A supervised program --------------------------------------------------

namespace {

// Puts in and out in the places of the standard input, output and error stream.
void put_standard_streams(int in, int out) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
}

// Linux binds a child to its parent's life with a signal; elsewhere a guard
// process does (see guard).
#if defined(__linux__) && !defined(PRJGEN_PORTABLE_POSIX)
constexpr bool guarded = false;
#else
constexpr bool guarded = true;
#endif

// What a started program is given: output (made anew in the private folder)
// as its output and error stream, the null device as its input, a pipe on
// which a failed exec reports its errno and, where a guard binds it, the
// pipe whose end tells the guard that this process has gone. False, with
// error and nothing left open, when one of them cannot be had.
bool open_child_streams(const private_folder& folder, const std::string& output, int& out, int& null, int report[2],
                        int watch[2], std::string& error) {
    out = openat(fd_of(folder), output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || null < 0 || pipe2(report, O_CLOEXEC) != 0 || (guarded && pipe2(watch, O_CLOEXEC) != 0)) {
        error = std::strerror(errno);
        for (int fd : {out, null, report[0], report[1], watch[0], watch[1]})
            if (fd >= 0) ::close(fd);
        return false;
    }
    return true;
}

// Tells the starter why the program did not start: errno on the report pipe.
[[noreturn]] void not_started(int report) {
    int e = errno;
    ssize_t ignored = ::write(report, &e, sizeof e);
    (void)ignored;
    _exit(127);
}

// In the forked child: becomes the program, in the private folder, which it
// reaches through its current directory alone (see supervise.h).
[[noreturn]] void become(const std::string& path, std::vector<char*>& argv, std::vector<char*>& envp, int folder,
                         int in, int out, int report) {
    if (fchdir(folder) != 0) not_started(report);
    for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) default_signal(s);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    put_standard_streams(in, out);
    execve(path.c_str(), argv.data(), envp.data());
    not_started(report);
}

// The guard: the program's parent, leading the group the program runs in.
// It ends with the program's own status; once the process that started it
// has gone, however it went (watch, a pipe it never writes to, then reads
// as ended), it ends the program and the group at once. A stop signal to
// the group is the program's to act on: the guard waits for it to end.
[[noreturn]] void guard(int watch, pid_t program) {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ignore_signal(s);
    for (;;) {
        int st = 0;
        if (waitpid(program, &st, WNOHANG) == program) {
            if (WIFEXITED(st)) _exit(WEXITSTATUS(st));
            default_signal(WTERMSIG(st));
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            kill(getpid(), WTERMSIG(st));
            _exit(128 + WTERMSIG(st));
        }
        pollfd p{watch, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            kill(program, SIGKILL);
            kill(0, SIGKILL);  // the group, the guard with it
        }
    }
}

// The started side of the fork: bound to parent's life (by the signal on
// Linux, else by a guard between it and the program), in a group of its own,
// then the program itself; an exec that fails writes its errno on report.
[[noreturn]] void exec_bound(pid_t parent, const std::string& path, std::vector<char*>& argv,
                             std::vector<char*>& envp, int folder, int null, int out, int report, const int watch[2]) {
#ifdef __linux__
    if (!guarded) prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    if (getppid() != parent) _exit(127);  // the parent died before the line above
    setpgid(0, 0);
    if (!guarded) become(path, argv, envp, folder, null, out, report);
    ::close(watch[1]);
    pid_t program = fork();
    if (program < 0) not_started(report);
    if (program == 0) become(path, argv, envp, folder, null, out, report);
    ::close(report);
    guard(watch[0], program);
}

// This side of the fork: c becomes the program (or its guard), pid, and its
// group. False, with the program waited for and error the exec's reason,
// when the exec reported on report (closed here) that it failed.
bool exec_took(child& c, pid_t pid, int report, int watch, std::string& error) {
    setpgid(pid, pid);  // also here, so that a stop at once finds the group
    int e = 0;
    bool failed = read_exactly(report, reinterpret_cast<char*>(&e), sizeof e);
    ::close(report);
    c.process = pid;
    c.group = pid;
    c.watch = watch;
    if (failed) {
        int st;
        wait_child(c, 1000, st);
        end_child(c);
        error = std::strerror(e);
        return false;
    }
    return true;
}

}  // namespace

bool start_bound_child(child& c, const std::string& path, const std::vector<std::string>& args,
                       const environment& env, const private_folder& folder, const std::string& output,
                       std::string& error) {
    std::vector<char*> argv = c_strings(args), envp = c_strings(env);
    int out = -1, null = -1, report[2] = {-1, -1}, watch[2] = {-1, -1};
    if (!open_child_streams(folder, output, out, null, report, watch, error)) return false;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) exec_bound(parent, path, argv, envp, fd_of(folder), null, out, report[1], watch);
    ::close(out);
    ::close(null);
    ::close(report[1]);
    if (guarded) ::close(watch[0]);
    if (pid < 0) {
        error = std::strerror(errno);
        ::close(report[0]);
        if (guarded) ::close(watch[1]);
        return false;
    }
    return exec_took(c, pid, report[0], guarded ? watch[1] : -1, error);
}

void stop_child(child& c, int grace_ms, int& status) {
    status = completion_word(ended_otherwise, 0);
    if (c.process <= 0) return;
    kill(-static_cast<pid_t>(c.group), SIGTERM);
    kill(static_cast<pid_t>(c.process), SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
    while (std::chrono::steady_clock::now() < until) {
        if (wait_child(c, 0, status)) return;
        pause_for(10);
    }
    end_child(c);
}

// ---- The project's folder --------------------------------------------------

namespace {

bool regular_stamp(const struct stat& st, file_stamp& stamp) {
    if (!S_ISREG(st.st_mode)) return false;
    stamp = {static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
             static_cast<std::uint64_t>(st.st_size)};
    return true;
}

}  // namespace

bool stamp_of(const std::string& path, file_stamp& stamp) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && regular_stamp(st, stamp);
}

bool stamp_in(const private_folder& folder, const std::string& name, file_stamp& stamp) {
    struct stat st;
    return fstatat(fd_of(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && regular_stamp(st, stamp);
}

namespace {

// A folder whose entries take more bytes than this (as its size gives them:
// about 1,000 entries on ext4, 1,600 on tmpfs) is not read for the few names
// the twin check needs: their case variants are looked up instead, at most
// 2^max_twin_letters lookups a name, whatever the folder holds.
constexpr off_t largest_listed_folder = 32 * 1024;
constexpr int max_twin_letters = 12;

}  // namespace

std::vector<std::string> entries_named(const std::string& folder, const std::string& upper_name) {
    std::vector<std::string> names;
    struct stat st;
    std::vector<std::string> found;
    if (stat(folder.c_str(), &st) == 0 && st.st_size > largest_listed_folder &&
        lookup_case_variants(folder, upper_name, max_twin_letters, false, found) > 0) {
        for (const auto& path : found) names.push_back(path.substr(path.size() - upper_name.size()));
    } else {
        std::vector<std::string> entries;
        list_directory(folder, entries);
        for (const auto& name : entries)
            if (ascii_upper(name) == upper_name) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ---- The run and the keeper ------------------------------------------------

namespace {

#if defined(__linux__) && !defined(PRJGEN_PORTABLE_POSIX)
// The start time of a process, from /proc; "" when it has ended or is a zombie.
std::string start_time_of(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buf[1024];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return {};
    std::string text(buf, static_cast<std::size_t>(n));
    std::size_t paren = text.rfind(')');  // the name may hold blanks
    if (paren == std::string::npos || paren + 2 >= text.size()) return {};
    std::vector<std::string> fields;
    std::size_t i = paren + 2;
    while (i < text.size() && fields.size() < 20) {
        std::size_t j = text.find(' ', i);
        if (j == std::string::npos) j = text.size();
        fields.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    // fields[0] is the state, fields[19] the start time.
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") return {};
    return fields[19];
}
#else
// Whether the process is there (kill with no signal), and its start time
// where the host tells it without /proc: "-" for a process there whose start
// the host does not tell, "" when it has ended or is a zombie.
std::string start_time_of(pid_t pid) {
    if (kill(pid, 0) != 0) return {};  // EPERM too: another user's process has the number now
#if defined(__APPLE__) || defined(__FreeBSD__)
    int mib[4] = {CTL_KERN, KERN_PROC, KERN_PROC_PID, static_cast<int>(pid)};
    struct kinfo_proc info {};
    std::size_t size = sizeof info;
    if (sysctl(mib, 4, &info, &size, nullptr, 0) != 0 || size == 0) return {};
#ifdef __APPLE__
    const struct timeval started = info.kp_proc.p_starttime;
    if (info.kp_proc.p_stat == SZOMB) return {};
#else
    const struct timeval started = info.ki_start;
    if (info.ki_stat == SZOMB) return {};
#endif
    return std::to_string(started.tv_sec) + "." + std::to_string(started.tv_usec);
#else
    return "-";
#endif
}
#endif

}  // namespace

std::string run_identity() {
    pid_t parent = getppid();
    std::string start = start_time_of(parent);
    if (parent > 1 && !start.empty()) return std::to_string(parent) + ":" + start;
    return {};
}

bool run_alive(const std::string& identity) {
    std::size_t colon = identity.find(':');
    if (colon == std::string::npos) return false;
    pid_t pid = 0;
    const char* end = identity.data() + colon;
    auto [stop, error] = std::from_chars(identity.data(), end, pid);
    return error == std::errc() && stop == end && pid > 1 && start_time_of(pid) == identity.substr(colon + 1);
}

int start_keeper(const std::vector<std::string>&, const environment&) {
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t first = fork();
    if (first < 0) return -1;
    if (first > 0) {
        int st = 0;
        while (waitpid(first, &st, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(st) && WEXITSTATUS(st) == 0 ? 1 : -1;
    }
    // The keeper is the second child, so that it has no parent to leave a
    // zombie with, and a session of its own without a terminal.
    if (setsid() < 0) _exit(1);
    pid_t second = fork();
    if (second < 0) _exit(1);
    if (second > 0) _exit(0);
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        put_standard_streams(null, null);
        if (null > 2) ::close(null);
    }
    return 0;
}

void end_keeper(int status) { _exit(status); }

// ---- The link between MAKE.EXE and the keeper ------------------------------

namespace {

// Gives a link the descriptor fd; false when there is none (-1).
bool hold(session_link& link, int fd) {
    if (fd < 0) return false;
    link.fd = fd;
    return true;
}

constexpr const char* link_folder_prefix = "prjgen-dosbox-";
constexpr const char* link_suffix = ".sock";
// Beside each link, the file its keeper holds locked while it lives.
constexpr const char* lock_suffix = ".lock";

// The folder that holds the keepers' links under base.
std::string link_folder_in(const std::string& base) {
    return host_path_in(base, link_folder_prefix + std::to_string(geteuid()));
}

// True when the folder open at fd is this user's alone: a folder, owned by
// this user, that nobody else may enter.
bool own_private(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// The folder of the keepers' links, open, and its path: prjgen-dosbox-UID in
// TMPDIR, else in /tmp, in the first of them that no other user can
// redirect and where that folder is this user's alone or, with make, not
// there yet (it is made then). -1 when there is none.
int open_link_folder(const environment& env, bool make, std::string& path) {
    for (const std::string& base : {temporary_base(env), std::string("/tmp")}) {
        std::string why;
        if (!safe_from_others(base, why)) continue;
        path = link_folder_in(base);
        if (make) mkdir(path.c_str(), 0700);
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 && own_private(fd)) return fd;
        if (fd >= 0) {
            ::close(fd);
            continue;  // another user's, or open to others: not taken
        }
        if (errno == ENOENT && !make) return -1;  // no keeper has made it yet
    }
    return -1;
}

// Runs what with the folder open at fd as the current directory, then goes
// back: a socket's name is short enough for its address whatever the
// folder's path, and the folder is the one checked, whatever is renamed.
template <class F>
bool in_folder(int fd, F what) {
#ifdef O_PATH
    int back = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
    if (back < 0) return false;
    bool done = fchdir(fd) == 0 && what();
    if (fchdir(back) != 0) done = false;  // cannot happen: the folder is held open
    ::close(back);
    return done;
}

sockaddr_un address_of(const std::string& name, socklen_t& length) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.data(), std::min(name.size(), sizeof addr.sun_path - 1));
    length = static_cast<socklen_t>(sizeof addr);
    return addr;
}

// True when the process at the other end of the connected socket fd runs as
// this user.
bool same_user(int fd) {
#ifdef __linux__
    struct ucred cred {};
    socklen_t size = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return getpeereid(fd, &uid, &gid) == 0 && uid == geteuid();
#endif
}

// A Unix stream socket that is not inherited and does not wait; -1 when none
// can be had. (socket()'s own flags for these are not on every POSIX host.)
int unix_socket() {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || fcntl(fd, F_SETFL, O_NONBLOCK) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A socket connected to the name in the current directory: 1 with it in fd,
// 0 when nobody listens there (or no such name), -1 when the listener is
// busy (its queue full). Never waits.
int connect_here(const std::string& name, int& fd) {
    fd = unix_socket();
    if (fd < 0) return 0;
    socklen_t length;
    sockaddr_un addr = address_of(name, length);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return 1;
    }
    const int e = errno;
    ::close(fd);
    fd = -1;
    return e == EAGAIN || e == EINPROGRESS ? -1 : 0;
}

// Takes the lock of the folder of links, which keepers hold while they make
// or remove a link: at most a second.
bool lock_folder(int fd) {
    for (int waited = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; waited += 5) {
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (waited >= 1000) return false;
        pause_for(5);
    }
    return true;
}

// Removes the links of keepers that ended without removing them (killed):
// those whose lock file no process holds. With the folder's lock held.
void remove_dead_links(int folder) {
    DIR* dir = listing_of(folder);
    if (!dir) return;
    std::vector<std::string> keys;
    const std::string suffix = lock_suffix;
    while (struct dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            keys.push_back(name.substr(0, name.size() - suffix.size()));
    }
    closedir(dir);
    for (const auto& key : keys) {
        int fd = openat(folder, (key + lock_suffix).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            unlinkat(folder, (key + link_suffix).c_str(), 0);
            unlinkat(folder, (key + lock_suffix).c_str(), 0);
        }
        ::close(fd);
    }
}

// The connection of a process of this user's that comes to the listening
// socket within milliseconds; -1 when none does.
int accepted(int listener, int milliseconds) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, milliseconds) <= 0) return -1;
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return -1;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (same_user(fd)) return fd;
    ::close(fd);
    return -1;
}

}  // namespace

session_link::~session_link() {
    if (fd >= 0) ::close(static_cast<int>(fd));
    if (folder < 0) return;
    // A listening point: its link and its lock file removed, and the folder
    // of links with them when no other keeper has one there (the folder's
    // lock held, so that no keeper makes one in a folder being removed).
    const int f = static_cast<int>(folder);
    if (lock_folder(f)) {
        unlinkat(f, name.c_str(), 0);
        unlinkat(f, (name.substr(0, name.size() - std::strlen(link_suffix)) + lock_suffix).c_str(), 0);
        struct stat st;
        if (fstatat(AT_FDCWD, place.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && same_object(f, st))
            unlinkat(AT_FDCWD, place.c_str(), AT_REMOVEDIR);
    }
    if (lock >= 0) ::close(static_cast<int>(lock));
    ::close(f);  // and the folder's lock with it
}

bool listen_session(const environment& env, const std::string& key, session_link& listener) {
    const std::string name = key + link_suffix;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string place;
        int f = open_link_folder(env, true, place);
        if (f < 0) return false;
        // Under the folder's lock: one that was removed meanwhile is made
        // again, and the key's lock file tells whether a keeper has it.
        int listening = -1, lock = -1;
        bool removed = false;
        if (lock_folder(f)) {
            struct stat st;
            removed = fstatat(AT_FDCWD, place.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !same_object(f, st);
            if (!removed) {
                remove_dead_links(f);
                lock = openat(f, (key + lock_suffix).c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            }
            if (lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0) {
                unlinkat(f, name.c_str(), 0);  // left by a keeper killed before it locked
                in_folder(f, [&] {
                    int fd = unix_socket();
                    socklen_t length;
                    sockaddr_un addr = address_of(name, length);
                    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0 &&
                        listen(fd, 16) == 0) {
                        listening = fd;
                        return true;
                    }
                    if (fd >= 0) ::close(fd);
                    return false;
                });
            }
            flock(f, LOCK_UN);
        }
        if (listening >= 0) {
            listener.fd = listening;
            listener.folder = f;
            listener.name = name;
            listener.place = place;
            listener.lock = lock;
            return true;
        }
        if (lock >= 0) ::close(lock);
        ::close(f);
        if (!removed) return false;  // another keeper has the key
    }
    return false;
}

bool connect_session(const environment& env, const std::string& key, session_link& link) {
    std::string place;
    int f = open_link_folder(env, false, place);
    if (f < 0) return false;
    // A keeper whose queue is full is waited for, a second at most, and
    // not past a stop signal.
    int fd = -1, got = 0;
    for (int waited = 0; waited <= 1000 && !stop_signal_noted(); waited += 5) {
        if (!in_folder(f, [&] { return (got = connect_here(key + link_suffix, fd)) >= 0; })) got = 0;
        if (got >= 0) break;
        pause_for(5);
    }
    ::close(f);
    if (got <= 0) return false;
    if (!same_user(fd)) {
        ::close(fd);
        return false;
    }
    link.fd = fd;
    return true;
}

bool accept_session(session_link& listener, int milliseconds, session_link& link) {
    return hold(link, accepted(static_cast<int>(listener.fd), milliseconds));
}

bool send_message(session_link& link, char kind, std::string_view data) {
    const std::string frame = message_frame(kind, data);
    return send_all(static_cast<int>(link.fd), frame.data(), frame.size());
}

int receive_message(session_link& link, int milliseconds, char& kind, std::string& data) {
    pollfd p{static_cast<int>(link.fd), POLLIN, 0};
    int rc = poll(&p, 1, milliseconds);
    if (rc < 0 && errno == EINTR) return 0;
    if (rc <= 0) return rc == 0 ? 0 : -1;
    char head[frame_head_size];
    if (!read_exactly(static_cast<int>(link.fd), head, sizeof head) || !open_frame(head, kind, data)) return -1;
    return data.empty() || read_exactly(static_cast<int>(link.fd), data.data(), data.size()) ? 1 : -1;
}

void wait_for_change(folder_watch& watch, session_link* link, int milliseconds) {
    pollfd p[2];
    nfds_t n = 0;
    if (watch.handle >= 0) p[n++] = {static_cast<int>(watch.handle), POLLIN, 0};
    if (link && link->fd >= 0) p[n++] = {static_cast<int>(link->fd), POLLIN, 0};
    // Without a watch the folder is looked at every millisecond.
    if (poll(p, n, watch.handle >= 0 ? milliseconds : std::min(milliseconds, 1)) <= 0 || watch.handle < 0) return;
#ifdef __linux__
    // The events say only that something changed: drained, for the next wait.
    alignas(inotify_event) char events[4096];
    while (read(static_cast<int>(watch.handle), events, sizeof events) > 0) {
    }
#endif
}

}  // namespace prjgen::dos
