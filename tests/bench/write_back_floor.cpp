// The floor of a run with the early write-back: what a tool that puts COUNT
// pairs of outputs in place crash-safely cannot avoid. It reads the project
// file (when one is named), and COUNT times writes two files of the sizes of
// a makefile and a response file under temporary names in 64 KB blocks,
// starts their write-back as each is closed (sync_file_range on Linux, as
// the tool does, unless "plain" is given), renames them over the pair, and
// starts MAKE.EXE (unless it is "-") and waits for it:
//   write_back_floor COUNT MAKE_PATH|- MAKEFILE_BYTES RESPONSE_BYTES [PROJECT] [plain]
// Exits 1 when a step fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

bool write_back = true;

bool write_file(const char* path, std::size_t size) {
    static std::vector<char> block(1 << 16, 'x');
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < size;) {
        std::size_t n = std::min(block.size(), size - done);
        ok = ::write(fd, block.data(), n) == static_cast<ssize_t>(n);
        done += n;
    }
#if defined(__linux__)
    if (write_back) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    return ::close(fd) == 0 && ok;
}

bool read_file(const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<char> buffer(1 << 16);
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
    }
    ::close(fd);
    return n == 0;
}

bool run(const char* make) {
    if (std::strcmp(make, "-") == 0) return true;
    char arg0[] = "MAKE.EXE", arg1[] = "-fMAKEFILE.MAK";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t pid;
    if (posix_spawn(&pid, make, nullptr, nullptr, argv, environ) != 0) return false;
    int status;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || argc > 7) {
        std::fprintf(stderr, "usage: write_back_floor COUNT MAKE_PATH|- MAKEFILE_BYTES RESPONSE_BYTES [PROJECT] [plain]\n");
        return 2;
    }
    const char* project = nullptr;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "plain") == 0)
            write_back = false;
        else
            project = argv[i];
    }
    long count = std::atol(argv[1]);
    auto mk = static_cast<std::size_t>(std::atol(argv[3])), rsp = static_cast<std::size_t>(std::atol(argv[4]));
    if (project && !read_file(project)) {
        std::perror("write_back_floor");
        return 1;
    }
    for (long i = 0; i < count; ++i) {
        if (!write_file(".floor-rsp.tmp", rsp) || !write_file(".floor-mk.tmp", mk) ||
            std::rename(".floor-rsp.tmp", "floor.rsp") != 0 || std::rename(".floor-mk.tmp", "floor.mak") != 0 ||
            !run(argv[2])) {
            std::perror("write_back_floor");
            return 1;
        }
    }
    return 0;
}
