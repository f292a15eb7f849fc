// A private working directory for a fuzz target that works on real files.
//
// make_private_dir, called from LLVMFuzzerInitialize, makes a fresh directory
// under the temporary directory and removes it at exit; enter_private_dir,
// called for every input, makes it the current directory the first time.
// The directory is entered only when the first input runs, because a libFuzzer
// process that runs no input itself (-merge, -fork, -jobs) starts copies of the
// program by the name it was started with, which may be relative to where it
// was started. libFuzzer also writes new inputs and findings after the first
// input has run, so the paths on the command line are made absolute, and the
// findings go to the starting directory unless an -artifact_prefix is given.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace prjgen::fuzz {

inline std::filesystem::path& private_dir() {
    static std::filesystem::path dir;
    return dir;
}

inline void remove_private_dir() {
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(private_dir(), ec);
}

// Returns false when the directory cannot be made.
inline bool make_private_dir(int* argc, char*** argv, const char* tag) {
    namespace fs = std::filesystem;
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    fs::path start = fs::current_path();
    bool has_prefix = false;
    args.push_back((*argv)[0]);  // libFuzzer forbids changing argv[0]
    for (int i = 1; i < *argc; ++i) {
        std::string a = (*argv)[i];
        auto absolute_value = [&](const std::string& flag) {
            if (a.compare(0, flag.size(), flag) != 0 || a.size() == flag.size()) return;
            std::string value = a.substr(flag.size());
            bool dir = value.back() == '/';
            if (fs::path(value).is_relative()) value = (start / value).string();
            if (dir && value.back() != '/') value += '/';
            a = flag + value;
        };
        if (!a.empty() && a[0] != '-' && fs::path(a).is_relative()) a = (start / a).string();
        absolute_value("-artifact_prefix=");
        absolute_value("-exact_artifact_path=");
        absolute_value("-dict=");
        has_prefix = has_prefix || a.compare(0, 17, "-artifact_prefix=") == 0;
        args.push_back(a);
    }
    if (!has_prefix) args.push_back("-artifact_prefix=" + start.string() + "/");
    for (auto& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();

    std::string dir = (fs::temp_directory_path() / (std::string(tag) + "_XXXXXX")).string();
    if (!mkdtemp(dir.data())) return false;
    private_dir() = fs::absolute(dir);
    std::atexit(remove_private_dir);
    return true;
}

// Returns false when the directory cannot be entered.
inline bool enter_private_dir() {
    static bool entered = false;
    if (!entered) entered = chdir(private_dir().c_str()) == 0;
    return entered;
}

}  // namespace prjgen::fuzz
