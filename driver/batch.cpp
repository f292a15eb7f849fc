#include "driver/batch.h"

#include <cstdio>

#include "convert/convert_project.h"
#include "convert/names.h"
#include "make/run_make.h"

namespace prjgen {

void write_usage() {
    dos::out("Usage:\n\tC:\\TC\\PROJECT>PRJGEN options project[.ext]\n");
    dos::out("\nRefer to Turbo C User's Guide for option details.\n");
}

void write_banner() {
    char line[80];
    std::snprintf(line, sizeof line, "PRJGEN Version %3.1f -  Written by Holvane\n", version);
    dos::out(line);
}

std::string project_spec(const std::string& name) {
    std::string spec = name;
    return to_upper(default_ext(spec, "PRJ"));
}

void wait_key() {
    dos::out("Press any key to continue...");
    if (dos::read_key() == 3) dos::exit(1);
    dos::out("\n");
}

int run_projects(const std::string& spec, const settings& s, const dos::environment& env) {
    dos::find_state search;
    std::string project;
    if (!dos::find_first(spec, search, project)) {
        dos::out("No work to be do.\n");
        return 0;
    }
    int found = 0, made = 0, previous = 0;
    do {
        ++found;
        if (previous != 0) wait_key();
        // The outputs' directory stays locked until MAKE.EXE has ended, so
        // that another run cannot replace them under it.
        dos::output_lock lock;
        previous = convert_project(s, project, lock);
        if (previous != 0) {
            dos::release(lock);
            dos::err("Can not process " + project + ".\n");
            continue;
        }
        previous = run_make(s, env);
        dos::release(lock);
        if (previous != 0)
            dos::err("Can not make " + s.makefile_name + ".\n");
        else
            ++made;
    } while (dos::find_next(search, project));

    char line[96];
    std::snprintf(line, sizeof line, "PRJGEN completed %d of %d project file%s.\n", made, found,
                  found > 1 ? "s" : "");
    dos::out(line);
    return 0;
}

}  // namespace prjgen
