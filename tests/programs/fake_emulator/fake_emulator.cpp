// The fake emulator: acts as DOSBox, so that the DOSBox MAKE.EXE's road
// through the host (the emulator's start, its environment, the private
// folder, the output passed on, the time limit) can be tested where DOSBox
// cannot run: under Wine, or on a machine without it. Started as
// `fake_emulator -conf FILE`, it reads the [autoexec] lines of FILE (MOUNT X
// "folder", then X:\SERVER.COM) and does what the job server does: waits for
// X:\JOB.ENV, takes the last line of X:\JOB.BAT as the command that runs DOS
// MAKE, writes its output to X:\MAKE.OUT and its end to X:\DONE.TXT, and
// waits for the next job. The command's first word says what to do:
//   LEVEL n   write "fake DOS MAKE:" and the command line to the output,
//             the value of SDL_VIDEODRIVER, then end with ERRORLEVEL n
//   LINES n   write n numbered lines to the output, then end with 0
//   LEAVE n   as LEVEL n, and record that the job left DOS's memory changed
//   NOLEVEL   end the emulator without recording an end
//   HANG      never end
//   WRITE name...  write "writing " and the first name to the output, the
//             file of that DOS name in the current directory (as JOB.BAT
//             leaves it), record every name given in X:\WROTE.TXT, as the
//             job server records the files a job opens for writing, and
//             never end
//   NOSHELL n record that the job's shell did not start (DOS error n) and
//             from then on take no notice of a request to end (SIGTERM),
//             so that the one who asked waits; with n 0, as LEVEL 0
// With FAKE_EMULATOR_PIDS set, it first appends its process id and a line
// feed to that file, so that a test can count the emulators started; with
// FAKE_EMULATOR_FOLDERS set, the name of its current directory (the private
// folder it was started in) and a line feed.
// `fake_emulator -sleep n` only waits n seconds: a pause in a test's run
// where the host's shell has no command for one (cmd).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

std::map<char, std::string> mounts;

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The host path of a DOS path X:\NAME on a mounted drive.
std::string host_path(const std::string& dos) {
    const std::string& folder = mounts[dos.at(0)];
    char separator = folder.find('\\') != std::string::npos ? '\\' : '/';
    std::string below = dos.substr(3);
    for (char& c : below)
        if (c == '\\') c = separator;
    return folder + separator + below;
}

std::string undoubled(const std::string& s) {
    std::string t;
    for (std::size_t i = 0; i < s.size(); ++i) {
        t += s[i];
        if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%') ++i;
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "-sleep") {
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[2])));
        return 0;
    }
    if (argc != 3 || std::string(argv[1]) != "-conf") return 2;
    if (const char* pids = std::getenv("FAKE_EMULATOR_PIDS"))
        std::ofstream(pids, std::ios::binary | std::ios::app) << getpid() << "\n";
    if (const char* folders = std::getenv("FAKE_EMULATOR_FOLDERS"))
        std::ofstream(folders, std::ios::binary | std::ios::app)
            << std::filesystem::current_path().filename().string() << "\n";
    std::istringstream conf(read_text(argv[2]));
    std::string server;
    for (std::string line; std::getline(conf, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("MOUNT ", 0) == 0) mounts[line.at(6)] = undoubled(line.substr(9, line.size() - 10));
        if (line.size() > 10 && line.compare(line.size() - 10, 10, "SERVER.COM") == 0) server = line;
    }
    if (server.empty()) return 3;
    const std::string drive = server.substr(0, 3);
    for (;;) {
        const std::string job = host_path(drive + "JOB.ENV");
        if (!std::ifstream(job)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        std::remove(job.c_str());
        std::istringstream lines(read_text(host_path(drive + "JOB.BAT")));
        std::string command, current = "C:\\";
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() == 2 && line[1] == ':') current = line + "\\";
            if (!line.empty()) command = undoubled(line);
        }
        std::istringstream words(command);
        std::string verb;
        long n = 0;
        words >> verb >> n;
        if (verb == "HANG")
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        if (verb == "NOLEVEL") return 0;
        if (verb == "WRITE") {
            std::istringstream names(command.substr(command.find(' ') + 1));
            std::ofstream record(host_path(drive + "WROTE.TXT"), std::ios::binary);
            std::string first;
            for (std::string name; names >> name;) {
                if (first.empty()) first = name;
                record << current << name << "\r\n";
            }
            record.close();
            std::ofstream(host_path(current + first), std::ios::binary) << "half";
            std::ofstream(host_path(drive + "MAKE.OUT"), std::ios::binary) << "writing " << first << "\r\n";
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        if (verb == "NOSHELL" && n != 0) {
            std::signal(SIGTERM, SIG_IGN);
            std::ofstream(host_path(drive + "DONE.TXT"), std::ios::binary) << "E" << n << "\r\n";
            continue;
        }
        std::ofstream out(host_path(drive + "MAKE.OUT"), std::ios::binary);
        if (verb == "LINES") {
            for (long i = 1; i <= n; ++i) out << "line " << i << "\r\n";
            n = 0;
        } else {
            const char* video = std::getenv("SDL_VIDEODRIVER");
            out << "fake DOS MAKE: " << command << "\r\nSDL_VIDEODRIVER=" << (video ? video : "") << "\r\n";
        }
        out.close();
        std::ofstream(host_path(drive + "DONE.TXT"), std::ios::binary)
            << "L" << n << (verb == "LEAVE" ? " M" : "") << "\r\n";
    }
}
