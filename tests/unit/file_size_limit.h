// A file-size limit for the writes of one scope, with SIGXFSZ ignored as the
// tool has it, so that writes past the limit fail as on a full disk.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace prjgen::testing_support {

struct file_size_limit {
    rlimit old{};
    void (*old_handler)(int);
    explicit file_size_limit(rlim_t bytes) {
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit now = old;
        now.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &now);
    }
    ~file_size_limit() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
    }
};

}  // namespace prjgen::testing_support
