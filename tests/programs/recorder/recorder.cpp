// The recording MAKE.EXE, used by the end-to-end tests (it is not
// part of the tool). Each run appends what it received to a log beside the
// executable (<program>.log): argument zero, every further argument, on
// Windows the command line as the program received it, and every
// environment entry, one per line, then an empty line. A configuration file
// beside it (<program>.cfg) says how the run ends, one directive per line:
//   print TEXT       write TEXT and a line feed to the standard output
//   read N           read N bytes of the standard input (and log them)
//   close-stdout     close the standard output at once
//   exit N           end with exit code N (the default is 0; on Windows any
//                    32-bit code, 256 or 3221225786 say)
//   fail-run K N     on the K-th run recorded in the log, end with code N
//   signal NAME      end by the signal INT, KILL, TERM or SEGV (POSIX only)
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
extern char** environ;
#endif

namespace {

std::string own_path() {
#ifdef _WIN32
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    return std::string(buf, n);
#else
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string("MAKE.EXE");
#endif
}

// The command line where the host has one (Windows); empty elsewhere.
std::string command_line() {
#ifdef _WIN32
    return GetCommandLineA();
#else
    return {};
#endif
}

// An exit code as given; wider than int so that a Windows code above
// 0x7fffffff reads as itself.
int exit_code(std::istringstream& words) {
    long long n = 0;
    words >> n;
    return static_cast<int>(static_cast<unsigned int>(n));
}

// The environment block as the program received it (on Windows the whole
// block, "=D:=D:\DIR" entries included, which the C runtime's copy leaves out).
std::vector<std::string> environment() {
    std::vector<std::string> entries;
#ifdef _WIN32
    char* block = GetEnvironmentStringsA();
    for (const char* e = block; e && *e; e += std::strlen(e) + 1) entries.emplace_back(e);
    if (block) FreeEnvironmentStringsA(block);
#else
    for (char** e = environ; e && *e; ++e) entries.emplace_back(*e);
#endif
    return entries;
}

int runs_logged(const std::string& log) {
    std::ifstream in(log, std::ios::binary);
    std::string line;
    int runs = 0;
    while (std::getline(in, line))
        if (line.rfind("argv[0]=", 0) == 0) ++runs;
    return runs;
}

int signal_number(const std::string& name) {
    if (name == "INT") return SIGINT;
    if (name == "TERM") return SIGTERM;
    if (name == "SEGV") return SIGSEGV;
#ifndef _WIN32
    if (name == "KILL") return SIGKILL;
#endif
    return SIGTERM;
}

}  // namespace

int main(int argc, char** argv) {
    std::string self = own_path();
    std::string log_name = self + ".log";
    int run = runs_logged(log_name) + 1;

    std::ostringstream record;
    for (int i = 0; i < argc; ++i) record << "argv[" << i << "]=" << argv[i] << "\n";
    if (std::string line = command_line(); !line.empty()) record << "command_line=" << line << "\n";
    for (const std::string& e : environment()) record << "env=" << e << "\n";

    std::vector<std::string> directives;
    std::ifstream cfg(self + ".cfg", std::ios::binary);
    for (std::string line; std::getline(cfg, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        directives.push_back(line);
    }

    int code = 0;
    std::string stop_signal;
    for (const std::string& d : directives) {
        std::istringstream words(d);
        std::string verb;
        words >> verb;
        if (verb == "print") {
            std::string text = d.size() > 6 ? d.substr(6) : "";
            std::fputs((text + "\n").c_str(), stdout);
            std::fflush(stdout);
        } else if (verb == "read") {
            // Unbuffered, so exactly n bytes leave the shared input.
            std::setvbuf(stdin, nullptr, _IONBF, 0);
            int n = 0;
            words >> n;
            std::string got;
            for (int i = 0; i < n; ++i) {
                int c = std::getchar();
                if (c == EOF) break;
                got += static_cast<char>(c);
            }
            record << "stdin=" << got << "\n";
        } else if (verb == "close-stdout") {
            std::fclose(stdout);
        } else if (verb == "exit") {
            code = exit_code(words);
        } else if (verb == "fail-run") {
            int k = 0;
            words >> k;
            int n = exit_code(words);
            if (k == run) code = n;
        } else if (verb == "signal") {
            words >> stop_signal;
        }
    }
    record << "\n";
    std::ofstream(log_name, std::ios::binary | std::ios::app) << record.str();

    if (!stop_signal.empty()) {
        std::signal(signal_number(stop_signal), SIG_DFL);
        std::raise(signal_number(stop_signal));
    }
    return code;
}
