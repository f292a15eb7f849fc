/*
 * Runs every project matching one file pattern: each match is converted to a makefile, and
 * MAKE.EXE is then started on it while the outputs' directory is still locked. A failure is
 * reported and the run goes on to the next match after a key press. The exit status comes from
 * comparing how many projects were found with how many were made.
 */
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

void write_help() {
    write_usage();
    // The table restates the tests in parse_options, so a change to the routing there has to be
    // made here too.
    dos::out("\n"
             "Arguments go by their form (case counts; only the first three characters):\n"
             "  -D... -I... -U...   to tcc and to MAKE\n"
             "  -s...  -a  -n       to MAKE (a longer -a... or -n... goes to tcc)\n"
             "  -f  -f87  -f-       to tcc; also the floating-point library: emu, fp87, none\n"
             "  -mt -ms -mm -mc -ml -mh\n"
             "                      the memory model (default -ms); any other -m...: an error\n"
             "  any other -...      to tcc\n"
             "  /...                to tlink\n"
             "  anything else       the project name (the last one counts; .PRJ is added)\n"
             "\n"
             "Exit status: 0 when every project found was made, 1 when the pause read Ctrl-C,\n"
             "2 otherwise. The manual: " +
             std::string(manual_place) + "\n");
}

void write_banner() {
    dos::out("PRJGEN Version " + std::string(version) + " -  Written by Holvane\n");
}

std::string project_pattern(const std::string& name) {
    std::string pattern = name;
    return to_upper(default_ext(pattern, "PRJ"));
}

void wait_key() {
    dos::out("Press any key to continue...");
    if (dos::read_key() == 3) dos::exit(status_stopped);
    dos::out("\n");
}

int run_projects(const std::string& pattern, const settings& s, const dos::environment& env) {
    dos::find_state search;
    std::string project;
    if (!dos::find_first(pattern, search, project)) {
        dos::out("No work to be do.\n");
        return status_failed;
    }
    // previous is the result of the last project handled, 0 for success. It is tested at the start
    // of the next round, so a failure of the final match ends the run without a pause.
    int found = 0, made = 0, previous = 0;
    do {
        ++found;
        if (previous != 0) wait_key();
        // The outputs' directory stays locked until MAKE.EXE has ended, so
        // that another run cannot replace them under it.
        dos::output_lock lock;
        previous = convert_project(s.conversion, project, lock);
        if (previous != 0) {
            dos::release(lock);
            dos::err("Can not process " + project + ".\n");
            // In a do-while loop continue still evaluates the condition, so find_next moves the
            // search on.
            continue;
        }
        previous = run_make(s.make_opts, s.conversion.makefile_name, env);
        dos::release(lock);
        if (previous != 0)
            dos::err("Can not make " + s.conversion.makefile_name + ".\n");
        else
            ++made;
    } while (dos::find_next(search, project));

    // With two ten-digit counts the line comes to 57 characters, well within the buffer.
    char line[96];
    std::snprintf(line, sizeof line, "PRJGEN completed %d of %d project file%s.\n", made, found,
                  found > 1 ? "s" : "");
    dos::out(line);
    return made == found ? status_all_made : status_failed;
}

}  // namespace prjgen
