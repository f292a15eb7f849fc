// Runs one program and reports its wall time and peak memory:
//   timed_run [-i FILE] [-o FILE] [-e NAME=VALUE]... -- PROGRAM ARGS...
// -i and -o redirect the program's standard input and output; with any -e
// the program gets exactly those environment entries, otherwise ours. Prints
// "SECONDS MAXRSS_KB" on one line. The clock runs from just before the start
// to the end of the wait, so only the program's own run is measured. Exits 1
// when the program cannot be started or does not end with status 0.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

int usage() {
    std::fprintf(stderr, "usage: timed_run [-i FILE] [-o FILE] [-e NAME=VALUE]... -- PROGRAM ARGS...\n");
    return 2;
}

double seconds_now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    const char* in = nullptr;
    const char* out = nullptr;
    std::vector<char*> env;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (i + 1 >= argc) return usage();
        if (std::strcmp(argv[i], "-i") == 0)
            in = argv[++i];
        else if (std::strcmp(argv[i], "-o") == 0)
            out = argv[++i];
        else if (std::strcmp(argv[i], "-e") == 0)
            env.push_back(argv[++i]);
        else
            return usage();
    }
    if (i + 1 >= argc) return usage();
    char** program = argv + i + 1;
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in) posix_spawn_file_actions_addopen(&actions, 0, in, O_RDONLY, 0);
    if (out) posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0666);

    double start = seconds_now();
    pid_t pid;
    int rc = posix_spawnp(&pid, program[0], &actions, nullptr, program, env.size() > 1 ? env.data() : environ);
    if (rc != 0) {
        std::fprintf(stderr, "timed_run: cannot start %s: %s\n", program[0], std::strerror(rc));
        return 1;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("timed_run: wait4");
            return 1;
        }
    }
    double elapsed = seconds_now() - start;
    posix_spawn_file_actions_destroy(&actions);

    std::printf("%.6f %ld\n", elapsed, usage.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "timed_run: %s did not end with status 0\n", program[0]);
        return 1;
    }
    return 0;
}
