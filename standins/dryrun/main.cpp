// A MAKE.EXE for a dry run, so that a run of the tool can go all the way on a
// host that has neither DOS MAKE nor the compilers it would start. It reads
// the makefile, names every fault that would stop DOS MAKE, and otherwise
// lists the commands a make would run; it runs none.
#include <exception>

#include "dos/dos.h"
#include "dos/make_host.h"
#include "standins/dryrun/standin_run.h"

int main(int argc, char** argv) {
    prjgen::dos::open_standard_streams();
    prjgen::dryrun::run_output run;
    try {
        run = prjgen::dryrun::run_standin_make(prjgen::dos::arguments(argc, argv));
    } catch (const std::exception& e) {  // out of memory on a huge makefile
        run = prjgen::dryrun::failed(e.what());
    }
    if (!run.err.empty()) prjgen::dos::err(run.err);  // notes come before the listing, as they are found
    prjgen::dos::out(run.out);
    if (!prjgen::dos::out_written()) {
        run = prjgen::dryrun::failed("cannot write the command listing");
        prjgen::dos::err(run.err);
    }
    prjgen::dos::exit(run.status);
}
