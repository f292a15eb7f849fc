#include "convert/makefile_writer.h"

#include <cstdio>

#include "convert/names.h"
#include "convert/response_writer.h"

namespace prjgen {
namespace {

// The header's first two lines, up to the version number.
constexpr std::string_view header_start = "#\n#\t    P R J G E N - Version ";

// Dependencies are wrapped so that the counted columns stay within this width.
constexpr std::size_t wrap_column = 60;

void write_header(dos::text_out& mk, const convert_settings& s, const std::string& project, const dos::date_time& t) {
    char line[128];
    put(mk, header_start);
    put(mk, s.version);
    put(mk, "\n");
    put(mk, "#\t    Make/Project: ");
    put(mk, project);
    put(mk, "\n");
    std::snprintf(line, sizeof line, "#\tCreated on %02d-%02d-%02d at %02d:%02d:%02d\n", t.month, t.day, t.year,
                  t.hour, t.minute, t.second);
    put(mk, line);
    put(mk, "#\nINC=");
    put(mk, s.include_dir);
    put(mk, "\nLIB=");
    put(mk, s.lib_dir);
    put(mk, "\n\n");
}

// The rule line. The counter starts from the node's own name, not from the
// object name shown for a ".c" node, and a library's prefix is counted only
// after it is written.
void write_rule(dos::text_out& mk, const node& n, std::string_view name, std::string_view ext,
                std::string_view lib_prefix) {
    if (ext == ".c") {
        put(mk, name.substr(0, name.size() - ext.size()));
        put(mk, ".obj:");
    } else {
        put(mk, name);
        put(mk, ":");
    }
    std::size_t column = name.size() + 1;
    for (const node* d = n.deps; d; d = d->next) {
        std::string_view dep = name_of(*d);
        if (column + dep.size() > wrap_column) {
            put(mk, " \\\n\t");
            column = 8;
        }
        if (ext_of(*d) == ".lib") {
            put(mk, lib_prefix);
            column += 8 + dep.size();
        } else {
            put(mk, " ");
            column += 1 + dep.size();
        }
        put(mk, dep);
    }
    put(mk, "\n");
}

// The start of every compile command, the same for the whole makefile.
std::string compile_command(const convert_settings& s) {
    return std::string("\ttcc -c -m") + s.model + " " + s.tcc_opts;
}

}  // namespace

bool written_by_prjgen(std::string_view text) {
    return text.empty() || text.substr(0, header_start.size()) == header_start;
}

void write_makefile(dos::text_out& mk, dos::text_out& rsp, const convert_settings& s, const std::string& project,
                    const std::string& rsp_name, const dos::date_time& when, const node* first) {
    write_header(mk, s, project, when);
    const std::string compile = compile_command(s);
    // $(LIB) stands for the library folder, so a library joins it as a file
    // name does; the counted width stays that of " $(LIB)\".
    const std::string lib_prefix = std::string(" $(LIB)") + std::string(backslash_after(s.lib_dir));
    for (const node* n = first; n; n = n->next) {
        if (n->deps) {
            std::string_view name = name_of(*n), ext = ext_of(*n);
            write_rule(mk, *n, name, ext, lib_prefix);
            if (ext == ".exe") {
                put(mk, "\ttlink ");
                put(mk, s.tlink_opts);
                put(mk, " @");
                put(mk, rsp_name);
                put(mk, "\n");
                write_response(rsp, s, *n);
            } else if (ext == ".c") {
                put(mk, compile);
                put(mk, " ");
                put(mk, name);
                put(mk, "\n");
            } else if (ext == ".obj") {
                put(mk, compile);
                for (const node* d = n->deps; d; d = d->next) {
                    if (ext_of(*d) != ".c") continue;
                    put(mk, " ");
                    put(mk, name_of(*d));
                }
                put(mk, "\n");
            }
        }
        put(mk, "\n");
    }
}

}  // namespace prjgen
