#include "standins/dryrun/standin_run.h"

#include "standins/dryrun/build_order.h"
#include "standins/dryrun/makefile_file.h"
#include "standins/dryrun/makefile_model.h"

namespace prjgen::dryrun {

namespace {

constexpr const char* prefix = "MAKE.EXE stand-in: ";

int failed(std::ostream& err, const std::string& message) {
    err << prefix << message << '\n';
    err.flush();
    return 1;
}

}  // namespace

bool parse_args(const std::vector<std::string>& args, make_args& out, std::string& error) {
    bool have_goal = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("-f", 0) == 0) {
            std::string name = arg.substr(2);
            if (name.empty() && i + 1 < args.size()) name = args[++i];
            if (name.empty()) {
                error = "option -f needs a makefile name";
                return false;
            }
            out.makefile = name;
        } else if (!arg.empty() && arg[0] == '-') {
            // Accepted and ignored: see standin_run.h.
        } else if (!have_goal) {
            out.goal = arg;
            have_goal = true;
        }
    }
    return true;
}

int run_standin_make(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    make_args settings;
    std::string error;
    if (!parse_args(args, settings, error)) return failed(err, error);

    std::string text;
    if (!read_makefile(settings.makefile, text, error)) return failed(err, error);

    makefile_model model;
    parse_failure failure;
    if (!parse_makefile(text, model, failure))
        return failed(err, settings.makefile + " line " + std::to_string(failure.line) + ": " + failure.reason);

    const listing result = command_listing(model, settings.goal);
    for (const std::string& note : result.notes) err << prefix << note << '\n';
    err.flush();
    out << prefix << "nothing is run; these commands would be:\n";
    for (const std::string& command : result.commands) out << '\t' << command << '\n';
    out.flush();
    if (!out) return failed(err, "cannot write the command listing");
    return 0;
}

}  // namespace prjgen::dryrun
