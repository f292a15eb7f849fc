// The POSIX host's calls for supervising a program (see supervise.h).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "dos/host.h"
#include "dos/supervise.h"

namespace prjgen::dos {
namespace {

// A host folder named in an environment that may have been upper-cased: the
// folder as spelled when it exists, else as the DOS matching finds it.
bool resolve_folder(const std::string& folder, std::string& host) {
    // An exact spelling wins over the DOS matching. host is left alone when neither finds a
    // folder.
    if (is_directory(folder)) {
        host = folder;
        return true;
    }
    resolved_path r;
    if (!resolve_dos_path(folder, r) || !r.exists || !is_directory(r.host)) return false;
    host = r.host;
    return true;
}

const std::string* entry_of(const environment& env, std::string_view name) {
    // The size test makes sure there is a character after the name to compare with '='.
    // "TMPDIR=/x" matches TMPDIR, "TMPDIRS=/x" does not. The first match wins, and the pointer
    // holds only while env is unchanged.
    for (const auto& e : env)
        if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=') return &e;
    return nullptr;
}

// The folders of env's PATH that are there, as the host names them; the
// current directory ("" or ".") is not one of them.
std::vector<std::string> search_folders(const environment& env) {
    std::vector<std::string> folders;
    for (const std::string& element : path_elements(env, ':')) {
        std::string host;
        // An empty element or "." would mean the current directory, so both are passed over before
        // anything is resolved.
        if (!element.empty() && element != "." && resolve_folder(element, host)) folders.push_back(host);
    }
    return folders;
}

// Written by the handler and read by wait_child, which gives up its wait once this is not 0. It is
// never cleared here.
volatile sig_atomic_t noted_signal = 0;

void note(int signal) { noted_signal = signal; }

}  // namespace

std::string own_executable() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // The length comes from n, as readlink writes no NUL at the end.
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string current_directory() {
    std::error_code ec;
    std::string dir = std::filesystem::current_path(ec).string();
    return ec ? std::string() : dir;
}

bool find_in_folder(const std::string& folder, const std::string& dos_name, std::string& path) {
    return dos_file_in(folder, dos_name, path);
}

bool find_on_path(const std::string& name, const environment& env, std::string& path) {
    auto runnable = [](const std::string& p) { return is_program_file(p) && access(p.c_str(), X_OK) == 0; };
    // A name with a slash is used as spelled, without PATH or the DOS matching, and path receives
    // it even if it cannot be run.
    if (name.find('/') != std::string::npos) {
        path = name;
        return runnable(path);
    }
    for (const auto& folder : search_folders(env)) {
        resolved_path r;
        // The name goes through the DOS matching in each folder in turn. A match that is not
        // executable does not end the search; the next folder is tried.
        if (resolve_dos_path(host_path_in(folder, name), r) && r.exists && runnable(r.host)) {
            path = r.host;
            return true;
        }
    }
    return false;
}

std::string resolved_search_path(const environment& env) {
    std::string list;
    // The separator goes before each folder but the first: "/bin" and "/usr/bin" give
    // "/bin:/usr/bin". With no folder found the list is empty.
    for (const auto& folder : search_folders(env)) list += (list.empty() ? "" : ":") + folder;
    return list;
}

bool write_file(const std::string& path, std::string_view bytes) {
    // A file made here can be read and written by its owner alone. O_CLOEXEC keeps the descriptor
    // out of programs started later.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = write_block(fd, bytes.data(), bytes.size());
    // close stands first so that it runs even after a failed write. Its own result counts as well,
    // since a write error may be reported only then.
    return ::close(fd) == 0 && ok;
}

bool read_from(const std::string& path, std::uint64_t& offset, std::string& text) {
    // O_NONBLOCK keeps the open from hanging if the path is a FIFO with no writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char buf[65536];
    bool ok = true;
    for (;;) {
        // pread takes its position from offset, so a caller that keeps offset gets only what was
        // added since the last call. At or past the end it returns 0, which ends the loop with
        // true and no new text.
        ssize_t n = pread(fd, buf, sizeof buf, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        // Moves in step with text, so after a read error offset still matches what was appended
        // and a later call can go on from there.
        offset += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    return ok;
}

bool make_private_folder(const environment& env, std::string& path) {
    std::string base = "/tmp";
    if (const std::string* tmpdir = entry_of(env, "TMPDIR")) {
        std::string host;
        // 7 is the length of "TMPDIR=". If the folder cannot be resolved, /tmp stays the base.
        if (resolve_folder(tmpdir->substr(7), host)) base = host;
    }
    std::string name = host_path_in(base, "prjgen-dosbox.XXXXXX");
    // mkdtemp replaces the six X's in place, which is why name is a string of its own. path is set
    // only once the folder exists.
    if (!mkdtemp(name.data())) return false;  // made with mode 0700
    path = name;
    return true;
}

// remove_all removes a link inside, never what it points to.
void remove_folder(const std::string& path) {
    std::error_code ec;
    // Errors go into ec and are dropped, so a folder that cannot be removed raises no exception.
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

child::~child() {
    if (process > 0) end_child(*this);
}

bool start_child(child& c, const std::string& path, const std::vector<std::string>& args, const environment& env,
                 const std::string& output, std::string& error) {
    std::intptr_t pid;
    // The result is an error number, 0 for success. On failure c is not touched, so its destructor
    // has no new process to end.
    int rc = spawn_program(path, args, env, {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}, &output, pid);
    if (rc != 0) {
        error = std::strerror(rc);
        return false;
    }
    c.process = pid;
    // The pid doubles as the group id, which wait_child and end_child negate to signal the whole
    // group.
    c.group = pid;
    return true;
}

bool wait_child(child& c, int milliseconds, int& status) {
    if (c.process <= 0) return false;
    const pid_t pid = static_cast<pid_t>(c.process);
    for (int waited = 0;; waited += 5) {
        // Seen without being reaped, so that its id (and its group's) cannot
        // pass to another process before what it left behind is ended.
        siginfo_t info{};
        // WNOWAIT leaves the ended child in place, to be reaped by the waitpid below once its
        // group has been killed.
        int rc = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (rc < 0 && errno == EINTR) continue;
        if (rc == 0 && info.si_pid == pid) {
            int st = 0;
            kill(-static_cast<pid_t>(c.group), SIGKILL);
            // A signal caught meanwhile interrupts waitpid with EINTR; without the retry the child
            // would stay unreaped and st would stay 0.
            while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
            }
            c.process = -1;
            status = completion_of(static_cast<unsigned>(st));
            return true;
        }
        // The group is not signalled here, as its id may by now belong to others. No wait status
        // can be had, so a fixed completion is given.
        if (rc < 0) {  // not our child any more
            c.process = -1;
            status = completion_word(ended_otherwise, 0);
            return true;
        }
        // False means still running, whether time ran out or a stop was noted. The child is left
        // alone, and ending it is up to the caller.
        if (waited >= milliseconds || noted_signal) return false;
        struct timespec slice = {0, 5 * 1000 * 1000};
        nanosleep(&slice, nullptr);  // a signal cuts it short
    }
}

void end_child(child& c) {
    if (c.process <= 0) return;
    const pid_t pid = static_cast<pid_t>(c.process);
    kill(-static_cast<pid_t>(c.group), SIGKILL);
    // The child is also killed by its own id, in case it is not in the group. SIGKILL cannot be
    // caught, so the waitpid that follows does not depend on the program's cooperation.
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    c.process = -1;
}

void note_stop_signals() {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) catch_stop_signal(s, note);
    // With SIGPIPE ignored, writing to a pipe nobody reads fails with an error instead of ending
    // this process.
    ignore_signal(SIGPIPE);
}

int stop_signal_noted() { return noted_signal; }

}  // namespace prjgen::dos
