// MAKE.EXE for DOSBox: found by prjgen on the PATH like any MAKE.EXE, it runs
// the real DOS MAKE inside the DOSBox emulator, headless, on the makefile in
// the current directory, and ends with its ERRORLEVEL.
#include <exception>

#include "dos/supervise/supervise.h"
#include "standins/dosbox/runner.h"

int main(int argc, char** argv) {
    prjgen::dos::open_standard_streams();
    prjgen::dosbox::outcome result;
    try {
        result = prjgen::dosbox::run_dos_make(prjgen::dos::arguments(argc, argv), prjgen::dos::read_environment());
    } catch (const std::exception& e) {  // out of memory
        prjgen::dos::err(std::string("MAKE.EXE (DOSBox): ") + e.what() + "\n");
        result.status = prjgen::dosbox::status_not_run;
    }
    if (result.signal) prjgen::dos::end_by_signal(result.signal);
    prjgen::dos::exit(result.status);
}
