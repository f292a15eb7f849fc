// Starts a Windows program the way `env -i` starts one on POSIX, for the
// end-to-end cases under Wine (a test helper, not part of the tool):
//   win32_launch ENVIRONMENT ARGUMENTS PROGRAM
// ENVIRONMENT and ARGUMENTS are files of NUL-terminated entries. The program
// gets exactly those environment entries (beyond what Wine adds to every
// process) and those arguments, quoted by the host layer so that its C
// runtime splits them back as they were; it shares the standard handles.
// The exit code is the program's, or 125 when it cannot be started.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dos/host.h"

namespace {

bool read_entries(const char* path, std::vector<std::string>& entries) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (std::size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
        entries.push_back(all.substr(start, end - start));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> env, args;
    if (argc != 4 || !read_entries(argv[1], env) || !read_entries(argv[2], args)) {
        std::fprintf(stderr, "usage: win32_launch ENVIRONMENT ARGUMENTS PROGRAM\n");
        return 125;
    }
    args.insert(args.begin(), argv[3]);
    std::string line = prjgen::dos::command_line(args);
    std::string block = prjgen::dos::environment_block(env);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(argv[3], line.data(), nullptr, nullptr, TRUE, 0, block.data(), nullptr, &startup,
                        &child)) {
        std::fprintf(stderr, "win32_launch: cannot start %s (error %lu)\n", argv[3], GetLastError());
        return 125;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 125;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return static_cast<int>(code);
}
