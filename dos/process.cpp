// The process's arguments and its exit, the same on every host.
#include <cstdio>
#include <cstdlib>

#include "dos/host.h"

namespace prjgen::dos {

std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

void exit(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status & 0xff);
}

}  // namespace prjgen::dos
