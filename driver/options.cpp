#include "driver/options.h"

#include <cstring>

#include "convert/names.h"

namespace prjgen {
namespace {

void append(std::string& opts, const std::string& arg) {
    opts += ' ';
    opts += arg;
}

// The character at i, or NUL past the end: only the first three characters
// of an argument decide its route.
char at(const std::string& arg, std::size_t i) { return i < arg.size() ? arg[i] : '\0'; }

bool is_model(char c) { return c != '\0' && std::strchr("chlmst", c) != nullptr; }

}  // namespace

parse_result parse_options(const std::vector<std::string>& args, settings& s, std::string& project) {
    for (const std::string& arg : args) {
        char first = at(arg, 0), opt = at(arg, 1), third = at(arg, 2);
        if (first == '/') {
            append(s.conversion.tlink_opts, arg);
        } else if (first != '-') {
            project = arg;
        } else if (opt == 'D' || opt == 'I' || opt == 'U') {
            append(s.conversion.tcc_opts, arg);
            append(s.make_opts, arg);
        } else if (opt == 's') {
            append(s.make_opts, arg);
        } else if ((opt == 'a' || opt == 'n') && arg.size() == 2) {
            append(s.make_opts, arg);
        } else if (opt == 'f') {
            s.conversion.fp_mode = third;
            append(s.conversion.tcc_opts, arg);
        } else if (opt == 'm') {
            if (!is_model(third)) return parse_result::bad_model;
            s.conversion.model = third;
        } else {
            append(s.conversion.tcc_opts, arg);
        }
    }
    return parse_result::ok;
}

void scan_environment(dos::environment& env, settings& s) {
    for (std::string& entry : env) {
        to_upper(entry);
        std::size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        // A value that cannot be a DOS directory (a list of host folders, a
        // host path) is the host's own, not meant for the DOS tools.
        std::string_view value = std::string_view(entry).substr(eq + 1);
        if (!dos::could_be_dos_directory(value)) continue;
        if (entry.compare(0, 7, "INCLUDE") == 0) s.conversion.include_dir = value;
        if (entry.compare(0, 3, "LIB") == 0) s.conversion.lib_dir = value;
    }
}

}  // namespace prjgen
