#include "standins/dryrun/standin_run.h"

#include "standins/dryrun/build_order.h"
#include "standins/dryrun/folder_files.h"
#include "standins/dryrun/makefile_file.h"
#include "standins/dryrun/makefile_model.h"

namespace prjgen::dryrun {

namespace {

constexpr const char* prefix = "MAKE.EXE stand-in: ";

// Where in the makefile a failure is: "NAME line N", or NAME alone for the
// goal given on the command line (line 0).
std::string place(const std::string& makefile, int line) {
    return line == 0 ? makefile : makefile + " line " + std::to_string(line);
}

// Every fault, one line each, in the order given (the makefile's lines).
run_output refused(const std::string& makefile, const std::vector<makefile_fault>& faults) {
    run_output run{1, "", ""};
    for (const makefile_fault& fault : faults) run.err += prefix + place(makefile, fault.line) + ": " + fault.reason + "\n";
    return run;
}

}  // namespace

run_output failed(const std::string& message) {
    return {1, "", prefix + message + "\n"};
}

bool parse_args(const std::vector<std::string>& args, make_args& out, std::string& error) {
    bool have_goal = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Tested before the general `-` case, which would swallow it. A bare -f takes the next
        // argument whatever it looks like, so `-f -s` names a makefile -s.
        if (arg.rfind("-f", 0) == 0) {
            std::string name = arg.substr(2);
            if (name.empty() && i + 1 < args.size()) name = args[++i];
            if (name.empty()) {
                error = "option -f needs a makefile name";
                return false;
            }
            out.makefile = name;
        } else if (arg == "--syntax-only") {
            out.syntax_only = true;
        } else if (!arg.empty() && arg[0] == '-') {
            // Accepted and ignored: see standin_run.h.
        } else if (!have_goal) {
            // have_goal, not an empty goal, marks the place as taken, so an empty argument counts
            // as the goal too.
            out.goal = arg;
            have_goal = true;
        }
    }
    return true;
}

run_output run_standin_make(const std::vector<std::string>& args) {
    make_args settings;
    std::string error;
    if (!parse_args(args, settings, error)) return failed(error);

    std::string text;
    if (!read_makefile(settings.makefile, text, error)) return failed(error);

    // A makefile that does not read is not walked: its rules are incomplete,
    // and what they seem to lack would only repeat the faults of its lines.
    makefile_model model;
    std::vector<makefile_fault> faults;
    if (!parse_makefile(text, model, faults)) return refused(settings.makefile, faults);
    if (settings.syntax_only) return {};

    const listing result = command_listing(model, settings.goal, look_up_files(model));
    if (!result.refusals.empty()) return refused(settings.makefile, result.refusals);

    run_output run;
    for (const std::string& note : result.notes) run.err += prefix + note + "\n";
    if (result.up_to_date && !result.goal.empty()) {
        run.out = prefix + result.goal + " is up to date\n";
        return run;
    }
    run.out = prefix + std::string("nothing is run; these commands would be:\n");
    for (const std::string& command : result.commands) run.out += "\t" + command + "\n";
    return run;
}

}  // namespace prjgen::dryrun
