#include "make/run_make.h"

namespace prjgen {

std::string make_argument(const settings& s) { return s.make_opts + " -f" + s.makefile_name; }

int run_make(const settings& s, const dos::environment& env) {
    // The command tail is each argument after argument zero preceded by one space.
    return dos::run_program("MAKE.EXE", " " + make_argument(s), env);
}

}  // namespace prjgen
