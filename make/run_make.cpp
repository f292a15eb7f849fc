#include "make/run_make.h"

namespace prjgen {

std::string make_argument(const std::string& make_opts, const std::string& makefile_name) {
    return make_opts + " -f" + makefile_name;
}

int run_make(const std::string& make_opts, const std::string& makefile_name, const dos::environment& env) {
    // The command tail is each argument after argument zero preceded by one space.
    return dos::run_program("MAKE.EXE", " " + make_argument(make_opts, makefile_name), env);
}

}  // namespace prjgen
