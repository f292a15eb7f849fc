// The POSIX host's calls of a shared emulator (see supervise.h).
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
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
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "dos/supervise/inside.h"

namespace prjgen::dos {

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

int remove_entry(const char* path, const struct stat*, int kind, struct FTW*) {
    if (kind == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

void remove_tree(const std::string& path) { nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT); }

// The private folders of ended runs: this user's, and no longer locked by a
// living run. One made in the last seconds may not be locked yet: left.
void remove_ended_folders(const std::string& base) {
    DIR* dir = opendir(base.c_str());
    if (!dir) return;
    const std::string prefix = folder_prefix;
    std::vector<std::string> ended;
    const time_t now = time(nullptr);
    while (struct dirent* e = readdir(dir)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        const std::string path = host_path_in(base, e->d_name);
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
        if (now - st.st_ctime < 2) continue;
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) ended.push_back(path);
        ::close(fd);
    }
    closedir(dir);
    for (const auto& path : ended) remove_tree(path);
}

}  // namespace

private_folder::~private_folder() {
    if (!path.empty()) remove_tree(path);
    if (handle >= 0) ::close(fd_of(*this));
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

// ---- A supervised program --------------------------------------------------

namespace {

// Puts in and out in the places of the standard input, output and error stream.
void put_standard_streams(int in, int out) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
}

}  // namespace

bool start_bound_child(child& c, const std::string& path, const std::vector<std::string>& args,
                       const environment& env, const private_folder& folder, const std::string& output,
                       std::string& error) {
    std::vector<char*> argv = c_strings(args), envp = c_strings(env);
    int out = openat(fd_of(folder), output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int report[2];
    if (out < 0 || null < 0 || pipe2(report, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        if (out >= 0) ::close(out);
        if (null >= 0) ::close(null);
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
#ifdef __linux__
        prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        if (getppid() != parent) _exit(127);  // the parent died before the line above
        setpgid(0, 0);
        for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) default_signal(s);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        put_standard_streams(null, out);
        execve(path.c_str(), argv.data(), envp.data());
        int e = errno;
        ssize_t ignored = ::write(report[1], &e, sizeof e);
        (void)ignored;
        _exit(127);
    }
    ::close(out);
    ::close(null);
    ::close(report[1]);
    if (pid < 0) {
        error = std::strerror(errno);
        ::close(report[0]);
        return false;
    }
    setpgid(pid, pid);  // also here, so that a stop at once finds the group
    int e = 0;
    bool failed = read_exactly(report[0], reinterpret_cast<char*>(&e), sizeof e);
    ::close(report[0]);
    c.process = pid;
    c.group = pid;
    if (failed) {
        int st;
        wait_child(c, 1000, st);
        end_child(c);
        error = std::strerror(e);
        return false;
    }
    return true;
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

std::vector<file_stamp> folder_stamps(const std::string& folder) {
    std::vector<file_stamp> stamps;
    std::vector<std::string> names;
    list_directory(folder, names);
    for (const auto& name : names) {
        struct stat st;
        if (stat(host_path_in(folder, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        stamps.push_back({name, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                          static_cast<std::uint64_t>(st.st_size)});
    }
    std::sort(stamps.begin(), stamps.end(), [](const file_stamp& a, const file_stamp& b) { return a.name < b.name; });
    return stamps;
}

std::vector<std::string> entries_named(const std::string& folder, const std::string& upper_name) {
    std::vector<std::string> entries, names;
    list_directory(folder, entries);
    for (const auto& name : entries)
        if (ascii_upper(name) == upper_name) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

bool find_file_on_path(const std::string& name, const environment& env, std::string& path) {
    return search_path(name, env, false, path);
}

// ---- The run and the keeper ------------------------------------------------

namespace {

#ifdef __linux__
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
#endif

}  // namespace

std::string run_identity() {
#ifdef __linux__
    pid_t parent = getppid();
    std::string start = start_time_of(parent);
    if (parent > 1 && !start.empty()) return std::to_string(parent) + ":" + start;
#endif
    return {};
}

bool run_alive(const std::string& identity) {
#ifdef __linux__
    std::size_t colon = identity.find(':');
    if (colon == std::string::npos) return false;
    pid_t pid = 0;
    const char* end = identity.data() + colon;
    auto [stop, error] = std::from_chars(identity.data(), end, pid);
    return error == std::errc() && stop == end && pid > 1 && start_time_of(pid) == identity.substr(colon + 1);
#else
    (void)identity;
    return false;
#endif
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

#ifdef __linux__
// An abstract socket: no file to be left behind or planted. Only this user's
// processes are taken at either end.
sockaddr_un session_address(const std::string& key, socklen_t& length) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string name = "prjgen-dosbox-" + std::to_string(geteuid()) + "-" + key;
    name.resize(std::min(name.size(), sizeof addr.sun_path - 2));
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return addr;
}

bool same_user(int fd) {
    struct ucred cred {};
    socklen_t size = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == geteuid();
}

// A socket on key's address, listening there, or connected to the process
// of this user's that listens there; -1 when that fails.
int session_socket(const std::string& key, bool listening) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    socklen_t length;
    sockaddr_un addr = session_address(key, length);
    const sockaddr* at = reinterpret_cast<const sockaddr*>(&addr);
    const bool made = listening ? bind(fd, at, length) == 0 && listen(fd, 16) == 0
                                : connect(fd, at, length) == 0 && same_user(fd);
    if (made) return fd;
    ::close(fd);
    return -1;
}

// The connection of a process of this user's that comes to the listening
// socket within milliseconds; -1 when none does.
int accepted(int listener, int milliseconds) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, milliseconds) <= 0) return -1;
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0 || same_user(fd)) return fd;
    ::close(fd);
    return -1;
}

#else
// No abstract sockets on this host: no link is made, and each MAKE.EXE runs an
// emulator of its own.
int session_socket(const std::string&, bool) { return -1; }
int accepted(int, int) { return -1; }
#endif

}  // namespace

bool read_exactly(int fd, char* p, std::size_t n) {
    return in_full(n, [&](std::size_t done, std::size_t left) { return ::read(fd, p + done, left); });
}

bool send_all(int fd, const char* p, std::size_t n) {
    return in_full(n, [&](std::size_t done, std::size_t left) { return ::send(fd, p + done, left, MSG_NOSIGNAL); });
}

session_link::~session_link() {
    if (fd >= 0) ::close(static_cast<int>(fd));
}

bool listen_session(const std::string& key, session_link& listener) {
    return hold(listener, session_socket(key, true));
}

bool connect_session(const std::string& key, session_link& link) { return hold(link, session_socket(key, false)); }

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

}  // namespace prjgen::dos
