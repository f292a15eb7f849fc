// Fuzz target: the command line and the environment into the settings.
//
// The input is split at NUL bytes; the pieces before the first empty piece
// (two NULs in a row) are the arguments, the pieces after it the environment
// entries. parse_options and scan_environment run on them, and the settings
// are checked against the routing rules, followed here independently.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "driver/options.h"
#include "driver/settings.h"
#include "tests/fuzz/report.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    prjgen::fuzz::fail("options_fuzz", what, detail);
}

char at(const std::string& a, std::size_t i) { return i < a.size() ? a[i] : '\0'; }

bool model_letter(char c) {
    return c == 'c' || c == 'h' || c == 'l' || c == 'm' || c == 's' || c == 't';
}

// Which option strings an argument joins, and what else it sets.
struct route {
    bool make = false, tcc = false, tlink = false, project = false;
    bool sets_model = false, sets_fp = false, bad_model = false;
};

route route_of(const std::string& a) {
    route r;
    char c0 = at(a, 0), c1 = at(a, 1), c2 = at(a, 2);
    if (c0 == '/') {
        r.tlink = true;
    } else if (c0 != '-') {
        r.project = true;
    } else if (c1 == 'D' || c1 == 'I' || c1 == 'U') {
        r.tcc = r.make = true;
    } else if (c1 == 's') {
        r.make = true;
    } else if ((c1 == 'a' || c1 == 'n') && a.size() == 2) {
        r.make = true;
    } else if (c1 == 'f') {
        r.sets_fp = r.tcc = true;
    } else if (c1 == 'm') {
        (model_letter(c2) ? r.sets_model : r.bad_model) = true;
    } else {
        r.tcc = true;  // a lone minus sign and -a..., -n... with more characters too
    }
    return r;
}

// The option string an ordered selection of arguments makes: each one
// preceded by one space.
std::string joined(const std::vector<std::string>& items) {
    std::string s;
    for (const auto& i : items) s += " " + i;
    return s;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

void check_options(const std::vector<std::string>& args) {
    prjgen::settings s;
    std::string project = "(none)";
    prjgen::parse_result result = prjgen::parse_options(args, s, project);

    prjgen::settings want;
    std::string want_project = "(none)";
    std::vector<std::string> make, tcc, tlink;
    bool bad = false;
    for (const auto& a : args) {
        route r = route_of(a);
        if (r.bad_model) {
            bad = true;
            break;
        }
        if (r.make) make.push_back(a);
        if (r.tcc) tcc.push_back(a);
        if (r.tlink) tlink.push_back(a);
        if (r.project) want_project = a;
        if (r.sets_model) want.conversion.model = a[2];
        if (r.sets_fp) want.conversion.fp_mode = at(a, 2);
    }

    const prjgen::convert_settings &c = s.conversion, &w = want.conversion;
    if ((result == prjgen::parse_result::bad_model) != bad) fail("bad_model reported wrongly");
    if (!model_letter(c.model)) fail("model letter", std::string(1, c.model));
    if (c.model != w.model) fail("model", std::string(1, c.model));
    if (c.fp_mode != w.fp_mode) fail("fp_mode");
    if (project != want_project) fail("project name", project);
    if (s.make_opts != joined(make)) fail("make_opts", s.make_opts);
    if (c.tcc_opts != joined(tcc)) fail("tcc_opts", c.tcc_opts);
    if (c.tlink_opts != joined(tlink)) fail("tlink_opts", c.tlink_opts);
    // What the command line never sets.
    if (c.makefile_name != w.makefile_name || c.include_dir != w.include_dir || c.lib_dir != w.lib_dir)
        fail("parse_options changed a setting it does not own");
}

void check_environment(const prjgen::dos::environment& entries) {
    prjgen::dos::environment env = entries;
    prjgen::settings s;
    s.conversion.tcc_opts = " -O";  // a setting scan_environment must leave alone
    prjgen::scan_environment(env, s);

    if (env.size() != entries.size()) fail("environment changed its length");
    const prjgen::convert_settings defaults = prjgen::default_conversion();
    std::string include_dir = defaults.include_dir, lib_dir = defaults.lib_dir;
    for (std::size_t i = 0; i < env.size(); ++i) {
        std::string u = upper(entries[i]);
        if (env[i] != u) fail("entry not upper-cased in place", env[i]);
        std::size_t eq = u.find('=');
        if (eq == std::string::npos) continue;
        // A list of folders, a value with a space or a path of the host is
        // no DOS directory and is passed over.
        std::string value = u.substr(eq + 1);
        if (value.find(';') != std::string::npos || value.find(' ') != std::string::npos) continue;
#ifndef _WIN32
        if (!value.empty() && value[0] == '/') continue;
#endif
        if (u.rfind("INCLUDE", 0) == 0) include_dir = value;
        if (u.rfind("LIB", 0) == 0) lib_dir = value;
    }
    const prjgen::convert_settings& c = s.conversion;
    if (c.include_dir != include_dir) fail("include_dir", c.include_dir);
    if (c.lib_dir != lib_dir) fail("lib_dir", c.lib_dir);
    if (c.tcc_opts != " -O" || c.model != 's' || c.fp_mode != '\0' || !s.make_opts.empty() || !c.tlink_opts.empty())
        fail("scan_environment changed a setting it does not own");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    prjgen::dos::environment env;
    bool in_env = false;
    std::string piece;
    auto take = [&] {
        if (in_env) env.push_back(piece);
        else if (piece.empty()) in_env = true;
        else args.push_back(piece);
        piece.clear();
    };
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) take();
        else piece += static_cast<char>(data[i]);
    }
    if (!piece.empty()) take();

    check_options(args);
    check_environment(env);
    return 0;
}
