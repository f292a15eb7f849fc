// One run of the dry-run MAKE.EXE: read the makefile, check it as DOS MAKE
// would, list the commands a make would run, run none of them.
#pragma once

#include <string>
#include <vector>

namespace prjgen::dryrun {

struct make_args {
    std::string makefile = "MAKEFILE.MAK";
    std::string goal;          // empty: the first rule's target
    bool syntax_only = false;  // --syntax-only: read the makefile and stop
};

// Reads the arguments after argument zero. `-f<name>` or `-f <name>` names
// the makefile (the last one counts). Every other argument beginning with
// `-` (-s, -n, -a, -DNAME, -Idir, -UNAME, ...) is accepted and ignored: the
// stand-in runs nothing, so silencing, no-exec and the like change nothing,
// and it takes macros only from the makefile. The first other argument names
// the goal; further ones are ignored. `--syntax-only`, which prjgen never
// passes, asks only whether the makefile reads: it is the check the tests
// make of every makefile the tool writes, whatever files are there. Returns false with a reason in error
// when -f has no name.
bool parse_args(const std::vector<std::string>& args, make_args& out, std::string& error);

// What a run writes to the standard output and the error stream, and its
// exit status.
struct run_output {
    int status = 0;
    std::string out;
    std::string err;
};

// A run that stops on the failure: message on err after the stand-in's
// name, status 1, nothing on out.
run_output failed(const std::string& message);

// The whole run, on the files of the current folder. When commands would
// run: the header line, then each command on a line of its own after a tab,
// on out, and status 0; when nothing is out of date, one line that says the
// goal is up to date. Either is written with -s too, since the listing is all
// the dry run produces. Notes on dropped cyclic dependencies go to err and
// still give 0. A bad argument or a makefile that is missing or unreadable
// gives one line on err and status 1. A makefile that DOS MAKE would stop on
// gives one line on err for each fault, in the order of the makefile's lines,
// each naming the makefile, the line and the name, status 1, and nothing on
// out: its malformed lines (parse_makefile) when there are any, else every
// refusal of command_listing.
run_output run_standin_make(const std::vector<std::string>& args);

}  // namespace prjgen::dryrun
