/*
 * Streams one link specification in the order the linker reads its comma-separated fields, walking
 * the executable's dependencies once for objects and again for libraries.
 */
#include "convert/response_writer.h"

#include "convert/names.h"

namespace prjgen {

void write_response(dos::text_out& rsp, const convert_settings& s, const node& exe) {
    // The libraries of the tiny model are those of the small one.
    char lib_letter = s.model == 't' ? 's' : s.model;
    auto in_lib_dir = [&](std::string_view name) {
        put(rsp, s.lib_dir);
        put(rsp, backslash_after(s.lib_dir));
        put(rsp, name);
    };
    // The "+" continues the line, so it goes before each library and none trails the last.
    auto library = [&](std::string_view name) {
        put(rsp, "+\n");
        in_lib_dir(name);
    };

    in_lib_dir("c0");
    // Uses the model itself, not lib_letter: 't' gives c0t, but maths and cs.
    put(rsp, s.model);
    for (const node* d = exe.deps; d; d = d->next) {
        if (ext_of(*d) != ".obj") continue;
        put(rsp, "+\n");
        put(rsp, name_of(*d));
    }
    std::string_view base = name_of(exe).substr(0, exe.dot);
    put(rsp, ",+\n");
    put(rsp, base);
    put(rsp, ", ");
    put(rsp, base);
    put(rsp, ",");
    // No -f option selects emu; '-' adds neither library.
    if (s.fp_mode == '\0')
        library("emu");
    else if (s.fp_mode != '-')
        library("fp87");
    library(std::string("math") + lib_letter);
    library(std::string("c") + lib_letter);
    for (const node* d = exe.deps; d; d = d->next)
        if (ext_of(*d) == ".lib") library(name_of(*d));
    put(rsp, ";\n");
}

}  // namespace prjgen
