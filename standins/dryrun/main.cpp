// A stand-in for the DOS MAKE.EXE, so that a run of the tool can go all the
// way on a host that has neither MAKE nor the compilers it would start. It
// reads the makefile and lists the commands a make would run; it runs none.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "standins/dryrun/standin_run.h"

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        return prjgen::dryrun::run_standin_make(args, std::cout, std::cerr);
    } catch (const std::exception& e) {  // out of memory on a huge makefile
        std::cerr << "MAKE.EXE stand-in: " << e.what() << '\n';
        return 1;
    }
}
