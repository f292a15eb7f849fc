#include "convert/convert_project.h"

#include "convert/makefile_writer.h"
#include "convert/names.h"
#include "convert/target_list.h"

namespace prjgen {
namespace {

// The project text must be text: a NUL byte would cut names short unseen.
bool is_text(const std::string& text) { return text.find('\0') == std::string::npos; }

}  // namespace

int convert_project(const settings& s, const std::string& project) {
    dos::date_time when = dos::now();

    dos::text_in prj;
    if (!dos::open_read(prj, project)) {
        dos::err("Can not open " + project + "\n");
        return convert_open_failed;
    }
    dos::text_out mk;
    if (!dos::open_write(mk, s.makefile_name)) {
        dos::err("Can not create " + s.makefile_name + "\n");
        return convert_open_failed;
    }
    std::string rsp_name = s.makefile_name;
    to_lower(force_ext(rsp_name, ".rsp"));
    dos::text_out rsp;
    if (!dos::open_write(rsp, rsp_name)) {
        dos::err("Can not create response file " + rsp_name + "\n");
        return convert_open_failed;
    }
    target_list list;
    if (int rc = start_list(list)) return rc;

    dos::out("\nPRJGEN \"" + project + "\"\n\n");
    if (int rc = name_executable(list, project)) return rc;
    std::string text;
    if (!dos::read_all(prj, text)) {
        dos::err("Can not read " + project + "\n");
        return convert_open_failed;
    }
    if (!is_text(text)) {
        dos::err("Can not read " + project + ": it is not a text file\n");
        return convert_bad_name;
    }
    if (int rc = build_targets(list, text, project)) return rc;

    write_makefile(mk, rsp, s, project, rsp_name, when, list.first);
    dos::heap_release(list.heap);

    bool rsp_ok = dos::close(rsp);
    bool mk_ok = dos::close(mk);
    if (!mk_ok) dos::err("Can not write " + s.makefile_name + "\n");
    if (!rsp_ok) dos::err("Can not write " + rsp_name + "\n");
    return mk_ok && rsp_ok ? convert_ok : convert_write_failed;
}

}  // namespace prjgen
