// Runs a program on a pseudo-terminal of its own, as if a person sat at it,
// and types at each pause of the tool.
//
// Usage: pty_keys ACTION... -- PROGRAM ARGUMENT...
//
// The program gets the terminal as its standard input, output and error
// stream, and as its controlling terminal. Everything it writes there is
// copied to the standard output as it arrives (the terminal turns each line
// feed into a carriage return and a line feed). The actions, in order:
//   ahead:TEXT   typed before the program starts, without Enter; the
//                terminal echoes it, so it comes first in the output
//   key:C        at the next "Press any key to continue...", the key C
//   ctrl-c       at the next pause, Ctrl-C (the byte 3)
//   term         at the next pause, SIGTERM sent to the program
// Before it acts at a pause it waits until the program has switched the
// terminal out of line mode, so a key is typed without Enter.
//
// The exit status is the program's (128 + N when signal N ended it), or:
// 97 when the program did not get as far as the actions expect in 20 seconds,
// 98 when the terminal's settings after the run differ from those before,
// 99 when the terminal could not be set up.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#if __has_include(<pty.h>)
#include <pty.h>
#else
#include <util.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string prompt = "Press any key to continue...";

// Types the bytes on the terminal.
void type(int master, const char* p, std::size_t n) {
    if (write(master, p, n) != static_cast<ssize_t>(n)) std::perror("pty_keys: write");
}

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void copy_out(const char* p, std::size_t n) {
    std::fwrite(p, 1, n, stdout);
    std::fflush(stdout);
}

// Reads what the terminal has for the parent, waiting at most ms; appends it
// to seen and copies it out. False when nothing came.
bool read_some(int master, std::string& seen, int ms) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return false;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<std::size_t>(n));
    copy_out(buf, static_cast<std::size_t>(n));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> actions;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) actions.emplace_back(argv[i]);
    if (i + 1 >= argc) {
        std::fprintf(stderr, "usage: pty_keys ACTION... -- PROGRAM ARGUMENT...\n");
        return 2;
    }
    char** program = argv + i + 1;

    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        std::perror("pty_keys: openpty");
        return 99;
    }
    termios before{};
    tcgetattr(slave, &before);

    // Typed-ahead text, echoed by the terminal before the program starts.
    std::string seen;
    std::size_t next = 0;
    for (; next < actions.size() && actions[next].rfind("ahead:", 0) == 0; ++next) {
        std::string text = actions[next].substr(6);
        type(master, text.data(), text.size());
        while (seen.size() < text.size() && read_some(master, seen, 5000)) {
        }
    }
    std::size_t prompts_done = 0;
    auto prompts_in = [&] {
        std::size_t n = 0;
        for (std::size_t at = seen.find(prompt); at != std::string::npos; at = seen.find(prompt, at + 1)) ++n;
        return n;
    };

    pid_t child = fork();
    if (child < 0) return 99;
    if (child == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        if (slave > 2) close(slave);
        close(master);
        execv(program[0], program);
        std::perror("pty_keys: exec");
        _exit(127);
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    bool ended = false;
    while (!ended) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            std::fprintf(stderr, "pty_keys: timed out after %zu pause(s), action %zu of %zu\n", prompts_done, next,
                         actions.size());
            return 97;
        }
        read_some(master, seen, 20);
        if (next < actions.size() && prompts_in() > prompts_done) {
            termios now{};
            tcgetattr(slave, &now);
            if (!(now.c_lflag & ICANON)) {  // the pause reads keys as typed now
                const std::string& a = actions[next];
                if (a == "ctrl-c") {
                    type(master, "\x03", 1);
                } else if (a == "term") {
                    kill(child, SIGTERM);
                } else if (a.rfind("key:", 0) == 0 && a.size() == 5) {
                    type(master, &a[4], 1);
                } else {
                    std::fprintf(stderr, "pty_keys: unknown action %s\n", a.c_str());
                    kill(child, SIGKILL);
                }
                ++next;
                ++prompts_done;
            }
        }
        ended = waitpid(child, &status, WNOHANG) == child;
    }
    while (read_some(master, seen, 50)) {
    }

    termios after{};
    tcgetattr(slave, &after);
    if (!same_settings(before, after)) {
        std::fprintf(stderr, "pty_keys: the terminal settings were not put back (lflag %#lx, was %#lx)\n",
                     static_cast<unsigned long>(after.c_lflag), static_cast<unsigned long>(before.c_lflag));
        return 98;
    }
    if (next < actions.size()) {
        std::fprintf(stderr, "pty_keys: the program ended with %zu action(s) left\n", actions.size() - next);
        return 97;
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
