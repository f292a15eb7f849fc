// PRJGEN: turns project files into makefiles and runs MAKE.EXE on each one.
#include "dos/dos.h"
#include "driver/batch.h"
#include "driver/options.h"
#include "driver/settings.h"

int main(int argc, char** argv) {
    using namespace prjgen;
    dos::open_standard_streams();
    dos::set_up_signals();
    std::vector<std::string> args = dos::arguments(argc, argv);
    // A lone --help gives the usage text and the routing of the arguments, a
    // lone --version the banner alone; beside other arguments they are
    // compiler options like any argument beginning with a minus sign.
    if (args.empty()) {
        write_usage();
        dos::exit(0);
    }
    if (args.size() == 1 && args[0] == "--help") {
        write_help();
        dos::exit(0);
    }
    write_banner();
    if (args.size() == 1 && args[0] == "--version") dos::exit(0);

    std::string project;
    if (parse_options(args, run_settings, project) == parse_result::bad_model) {
        dos::out("Memory Model Error\n");
        dos::exit(status_failed);
    }
    dos::environment env = dos::read_environment();
    scan_environment(env, run_settings);

    dos::exit(run_projects(project_pattern(project), run_settings, env));
}
