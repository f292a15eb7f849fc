// Starts a Windows program the way `env -i` starts one on POSIX, for the
// end-to-end cases under Wine (a test helper, not part of the tool):
//   win32_launch ENVIRONMENT ARGUMENTS PROGRAM
// ENVIRONMENT and ARGUMENTS are files of NUL-terminated entries. The program
// gets exactly those environment entries (beyond what Wine adds to every
// process) and those arguments, quoted so that its C runtime splits them
// back as they were; it shares the standard handles. The exit code is the
// program's, or 125 when it cannot be started.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool read_entries(const char* path, std::vector<std::string>& entries) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (std::size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
        entries.push_back(all.substr(start, end - start));
    return true;
}

// The quoting that the C runtime's splitting undoes: backslashes are
// doubled only where they come before a quote, which is escaped.
std::string quoted(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string q = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        q.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        q += c;
    }
    q.append(2 * backslashes, '\\');
    return q + '"';
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> env, args;
    if (argc != 4 || !read_entries(argv[1], env) || !read_entries(argv[2], args)) {
        std::fprintf(stderr, "usage: win32_launch ENVIRONMENT ARGUMENTS PROGRAM\n");
        return 125;
    }
    std::string command_line = quoted(argv[3]);
    for (const std::string& a : args) command_line += ' ' + quoted(a);
    std::string block;
    for (const std::string& e : env) block += e + '\0';
    block.append(block.empty() ? 2 : 1, '\0');

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(argv[3], command_line.data(), nullptr, nullptr, TRUE, 0, block.data(), nullptr, &startup,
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
