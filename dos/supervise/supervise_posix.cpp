// The POSIX host's calls for supervising a program (see supervise.h).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "dos/supervise/inside.h"

namespace prjgen::dos {

// ---- Host paths ------------------------------------------------------------

bool resolve_folder(const std::string& folder, std::string& host) {
    // The spelling as given is tried first, and the DOS matching only when it names no folder.
    // host is written only when true is returned.
    if (is_directory(folder)) {
        host = folder;
        return true;
    }
    resolved_path r;
    if (!resolve_dos_path(folder, r) || !r.exists || !is_directory(r.host)) return false;
    host = r.host;
    return true;
}

std::string own_executable() {
    char buf[4096];
    // readlink adds no closing NUL, so the string is built from the count n. A failed call gives
    // an empty string.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string current_directory() {
    std::error_code ec;
    std::string dir = std::filesystem::current_path(ec).string();
    return ec ? std::string() : dir;
}

std::vector<std::string> search_folders(const environment& env) {
    std::vector<std::string> folders;
    // The order of PATH is kept, since find_file takes the first match. An element that leads to
    // no folder is dropped.
    for (const std::string& element : path_elements(env, ':')) {
        std::string host;
        if (!element.empty() && element != "." && resolve_folder(element, host)) folders.push_back(host);
    }
    return folders;
}

std::string resolved_search_path(const environment& env) {
    std::string list;
    for (const auto& folder : search_folders(env)) list += (list.empty() ? "" : ":") + folder;
    return list;
}

bool find_file(const std::string& name, const std::vector<std::string>& folders, wanted what, std::string& path) {
    auto usable = [what](const std::string& p) {
        return is_program_file(p) && (what == wanted::any_file || access(p.c_str(), X_OK) == 0);
    };
    // A name with a slash is checked as spelled and the folders are not searched. path is set here
    // even when the answer is false.
    if (name.find('/') != std::string::npos) {
        path = name;
        return usable(path);
    }
    for (const auto& folder : folders)
        if (dos_file_in(folder, name, path) && usable(path)) return true;
    return false;
}

bool find_in_folder(const std::string& folder, const std::string& dos_name, std::string& path) {
    return dos_file_in(folder, dos_name, path);
}

// ---- Stop signals ----------------------------------------------------------

namespace {

// Of the type a signal handler may write. It keeps the last signal noted, and nothing here sets it
// back to 0.
volatile sig_atomic_t noted_signal = 0;

void note(int signal) { noted_signal = signal; }

}  // namespace

void note_stop_signals() {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) catch_stop_signal(s, note);
    ignore_signal(SIGPIPE);
}

int stop_signal_noted() { return noted_signal; }

// ---- A supervised program --------------------------------------------------

namespace {

// Ends what is left of the child's group, reaps the child and gives its wait
// status.
int end_and_reap(child& c) {
    int st = 0;
    // A negative id addresses the whole group. This must come before waitpid, because the unreaped
    // child still holds the id.
    kill(-static_cast<pid_t>(c.group), SIGKILL);
    while (waitpid(static_cast<pid_t>(c.process), &st, 0) < 0 && errno == EINTR) {
    }
    // Marks the child as reaped, so that a later end_child or the destructor sends no signal to an
    // id that may have been given out again.
    c.process = -1;
    if (c.watch >= 0) ::close(static_cast<int>(c.watch));
    c.watch = -1;
    return st;
}

}  // namespace

child::~child() {
    if (process > 0) end_child(*this);
    // Still open here only if end_and_reap did not run, as when wait_child found that the child
    // was no longer ours.
    if (watch >= 0) ::close(static_cast<int>(watch));
}

bool wait_child(child& c, int milliseconds, int& status) {
    if (c.process <= 0) return false;
    const pid_t pid = static_cast<pid_t>(c.process);
    // Time is counted in pauses of 5 ms, not by a clock. With milliseconds at 12 the child is
    // looked at when waited is 0, 5, 10 and 15, and then false is returned; with 0 it is looked at
    // once.
    for (int waited = 0;; waited += 5) {
        // Seen without being reaped, so that its id (and its group's) cannot
        // pass to another process before what it left behind is ended.
        siginfo_t info{};
        int rc = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (rc < 0 && errno == EINTR) continue;
        // With WNOHANG, waitid also returns 0 when nothing has ended. si_pid then stays 0, so the
        // id has to be compared.
        if (rc == 0 && info.si_pid == pid) {
            status = completion_of(static_cast<unsigned>(end_and_reap(c)));
            return true;
        }
        if (rc < 0) {  // not our child any more
            c.process = -1;
            status = completion_word(ended_otherwise, 0);
            return true;
        }
        // Tested after the look at the child, so a program that has ended is reported even when a
        // stop signal was noted.
        if (waited >= milliseconds || noted_signal) return false;
        pause_for(5);
    }
}

void end_child(child& c) {
    if (c.process <= 0) return;
    kill(static_cast<pid_t>(c.process), SIGKILL);  // not in its group yet, perhaps
    end_and_reap(c);
}

}  // namespace prjgen::dos
