// The POSIX host.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "dos/host.h"

extern char** environ;

namespace prjgen::dos {
namespace {

std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = ascii_upper(c);
    return u;
}

std::string join(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    if (dir.back() == '/') return dir + std::string(name);
    return dir + "/" + std::string(name);
}

// Reads the names of a directory's entries ("" is the current directory).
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

// The entry of dir that the DOS name picks: the exact name first, otherwise
// the first case-insensitive match in byte order.
bool pick_entry(const std::string& dir, std::string_view name, std::string& picked) {
    struct stat st;
    std::string exact = join(dir, name);
    if (lstat(exact.c_str(), &st) == 0) {
        picked = std::move(exact);
        return true;
    }
    std::vector<std::string> names;
    if (!list_directory(dir, names)) return false;
    std::string want = upper(name);
    const std::string* best = nullptr;
    for (const auto& n : names)
        if (upper(n) == want && (!best || n < *best)) best = &n;
    if (!best) return false;
    picked = join(dir, *best);
    return true;
}

// Opens a file, failing at once rather than waiting when it is a FIFO with no
// one at the other end; the descriptor is then blocking as usual.
int open_without_waiting(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK);
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool is_kind(const std::string& path, mode_t kind) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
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

bool write_block(std::intptr_t handle, const char* p, std::size_t n) {
    int fd = static_cast<int>(handle);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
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
        if (!is_kind(next, S_IFDIR)) return false;
        dir = std::move(next);
    }
    return false;  // not reached
}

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

environment read_environment() {
    environment env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    return env;
}

bool find_first(const std::string& pattern, find_state& state, std::string& name) {
    state = {};
    if (pattern.empty() || has_drive(pattern)) return false;
    std::size_t cut = pattern.find_last_of("\\/");
    std::string last = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    std::string dir;
    if (cut != std::string::npos) {
        resolved_path r;
        std::string dos_dir = pattern.substr(0, cut + 1);
        if (!resolve_dos_path(dos_dir, r) || !r.exists || !is_kind(r.host, S_IFDIR)) return false;
        dir = r.host;
    }
    std::vector<std::string> names;
    if (!list_directory(dir, names)) return false;
    for (const auto& n : names) {
        if (!dos_name_ok(n) || !dos_match(last, n) || !is_kind(join(dir, n), S_IFREG)) continue;
        add_match(state, n);
    }
    return first_match(state, name);
}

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

text_in::~text_in() {
    if (handle >= 0) ::close(static_cast<int>(handle));
}

bool open_read(text_in& file, const std::string& name) {
    resolved_path r;
    if (!resolve_dos_path(name, r) || !r.exists || !is_kind(r.host, S_IFREG)) return false;
    int fd = open_without_waiting(r.host, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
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

text_out::~text_out() {
    if (handle >= 0) ::close(static_cast<int>(handle));
}

bool open_write(text_out& file, const std::string& name) {
    resolved_path r;
    if (!resolve_dos_path(name, r)) return false;
    int fd;
    if (r.exists) {
        if (is_kind(r.host, S_IFDIR)) return false;
        fd = open_without_waiting(r.host, O_WRONLY | O_TRUNC | O_CLOEXEC);
    } else {
        fd = ::open(r.host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    if (fd < 0) return false;
    file.handle = fd;
    file.used = 0;
    file.failed = false;
    return true;
}

bool close(text_out& file) {
    if (file.handle < 0) return false;
    flush(file);
    bool ok = ::close(static_cast<int>(file.handle)) == 0 && !file.failed;
    file.handle = -1;
    return ok;
}

int read_key() {
    std::fflush(stdout);
    unsigned char c;
    for (;;) {
        ssize_t n = ::read(0, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1 ? c : -1;
    }
}

namespace {

// The program file the DOS name picks in one directory ("" is the current one).
bool program_in(const std::string& dir, const std::string& name, std::string& path) {
    resolved_path r;
    std::string dos = dir.empty() ? name : dir + "/" + name;
    if (!resolve_dos_path(dos, r) || !r.exists || !is_kind(r.host, S_IFREG)) return false;
    path = r.host;
    return true;
}

bool find_program(const std::string& name, const environment& env, std::string& path) {
    if (program_in("", name, path)) return true;
    for (const std::string& dir : path_elements(env, ':'))
        if (program_in(dir, name, path)) return true;
    return false;
}

// Ignores Ctrl-C and Ctrl-\ in the tool while a started program runs, as
// system() does, so the key ends the program and the run goes on.
struct ignore_interrupts {
    struct sigaction old_int {}, old_quit {};
    ignore_interrupts() {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        sigaction(SIGINT, &ign, &old_int);
        sigaction(SIGQUIT, &ign, &old_quit);
    }
    ~ignore_interrupts() {
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
    }
};

}  // namespace

int run_program(const std::string& name, const std::string& tail, const environment& env) {
    if (tail.size() > max_tail) return start_failed;
    std::string path;
    if (!find_program(name, env, path)) return start_failed;

    std::vector<std::string> args = split_tail(tail);
    std::vector<char*> argv{const_cast<char*>(name.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return start_failed;
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::fflush(stdout);
    std::fflush(stderr);
    ignore_interrupts guard;
    pid_t pid;
    int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return start_failed;

    int status;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return start_failed;
    }
    if (WIFEXITED(status)) return completion_word(ended_normally, WEXITSTATUS(status));
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) return completion_word(ended_by_ctrl_c, 0);
    return completion_word(ended_otherwise, 0);
}

}  // namespace prjgen::dos
