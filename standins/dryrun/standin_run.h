// One run of the stand-in MAKE.EXE: read the makefile, list the commands a
// make would run, run none of them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace prjgen::dryrun {

struct make_args {
    std::string makefile = "MAKEFILE.MAK";
    std::string goal;  // empty: the first rule's target
};

// Reads the arguments after argument zero. `-f<name>` or `-f <name>` names
// the makefile (the last one counts). Every other argument beginning with
// `-` (-s, -n, -a, -DNAME, -Idir, -UNAME, ...) is accepted and ignored: the
// stand-in runs nothing, so silencing, no-exec and the like change nothing,
// and it takes macros only from the makefile. The first other argument names
// the goal; further ones are ignored. Returns false with a reason in error
// when -f has no name.
bool parse_args(const std::vector<std::string>& args, make_args& out, std::string& error);

// The whole run: writes the header line, then each command on a line of its
// own after a tab, to out, and returns 0. The header is written with -s too,
// since the listing is all the stand-in produces. Notes on dropped cyclic
// dependencies go to err and still give 0. A bad argument or a makefile that
// is missing, unreadable or malformed gives one line on err and 1, and
// nothing on out.
int run_standin_make(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace prjgen::dryrun
