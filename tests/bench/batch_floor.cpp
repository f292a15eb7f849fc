// The floor of a batch run: what any tool that makes COUNT projects one after
// another in one folder cannot avoid. COUNT times it writes two files of the
// sizes of a makefile and a response file under temporary names (closed, not
// forced to the disk), renames them into place, and starts MAKE.EXE and
// waits for it:
//   batch_floor COUNT MAKE_PATH MAKEFILE_BYTES RESPONSE_BYTES
// Exits 1 when a write, a rename or a start fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

bool write_file(const char* path, const std::string& bytes) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
}

bool run(const char* make) {
    char arg0[] = "MAKE.EXE", arg1[] = "-fMAKEFILE.MAK";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t pid;
    if (posix_spawn(&pid, make, nullptr, nullptr, argv, environ) != 0) return false;
    int status;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: batch_floor COUNT MAKE_PATH MAKEFILE_BYTES RESPONSE_BYTES\n");
        return 2;
    }
    long count = std::atol(argv[1]);
    std::string mk(static_cast<std::size_t>(std::atol(argv[3])), 'm');
    std::string rsp(static_cast<std::size_t>(std::atol(argv[4])), 'r');
    for (long i = 0; i < count; ++i) {
        if (!write_file(".floor-mk.tmp", mk) || !write_file(".floor-rsp.tmp", rsp) ||
            std::rename(".floor-rsp.tmp", "floor.rsp") != 0 || std::rename(".floor-mk.tmp", "floor.mak") != 0 ||
            !run(argv[2])) {
            std::perror("batch_floor");
            return 1;
        }
    }
    return 0;
}
