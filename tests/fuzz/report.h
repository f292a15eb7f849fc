// How a fuzz target reports a broken property: one line on the error stream
// as it was at start-up (libFuzzer's -close_fd_mask closes the process's own
// one, so that the tool's messages stay out of the log), then abort(), which
// libFuzzer records as a finding.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace prjgen::fuzz {

inline int report_fd() {
    static const int fd = [] {
        int d = dup(2);
        return d < 0 ? 2 : d;
    }();
    return fd;
}

// Takes the copy of the error stream before libFuzzer's main runs.
inline const int report_fd_at_start = report_fd();

[[noreturn]] inline void fail(const char* target, const char* what, const std::string& detail = {}) {
    std::string text = std::string(target) + ": " + what;
    if (!detail.empty()) text += ": " + detail;
    text += "\n";
    if (::write(report_fd(), text.data(), text.size()) < 0) {
        // Nothing more can be said; the abort below is the report.
    }
    std::abort();
}

}  // namespace prjgen::fuzz
