#include "convert/convert_project.h"

#include <new>

#include "convert/makefile_writer.h"
#include "convert/names.h"
#include "convert/target_list.h"

namespace prjgen {
namespace {

constexpr const char* no_memory = "Can not allocate memory";

// The project text must be text: a NUL byte would cut names short unseen.
bool is_text(const std::string& text) { return text.find('\0') == std::string::npos; }

// Reads the whole project text; a read error or a text too large for memory
// is reported later, where the conversion reads its project.
int read_project(dos::text_in& prj, std::string& text) {
    try {
        return dos::read_all(prj, text) ? convert_ok : convert_open_failed;
    } catch (const std::bad_alloc&) {
        text = std::string();
        return convert_no_memory;
    }
}

// Opens the makefile, then the response file; reports the one that cannot
// be written.
int open_outputs(const convert_settings& s, const std::string& rsp_name, dos::text_out& mk, dos::text_out& rsp) {
    if (!dos::open_write(mk, s.makefile_name)) {
        dos::err("Can not create " + s.makefile_name + "\n");
        return convert_open_failed;
    }
    if (!dos::open_write(rsp, rsp_name)) {
        dos::err("Can not create response file " + rsp_name + "\n");
        return convert_open_failed;
    }
    return convert_ok;
}

// Closes both outputs and, when both were written in full, puts them in
// place, the response file first (the makefile names it); reports each file
// that could not be written.
int finish_outputs(const convert_settings& s, const std::string& rsp_name, dos::text_out& mk, dos::text_out& rsp,
                   dos::output_lock& lock) {
    bool rsp_ok = dos::close(rsp);
    bool mk_ok = dos::close(mk);
    if (!mk_ok) dos::err("Can not write " + s.makefile_name + "\n");
    if (!rsp_ok) dos::err("Can not write " + rsp_name + "\n");
    if (!mk_ok || !rsp_ok) return convert_write_failed;

    switch (dos::commit({&rsp, &mk}, lock)) {
    case 0:
        dos::err("Can not write " + rsp_name + "\n");
        return convert_write_failed;
    case 1:
        dos::err("Can not write " + s.makefile_name + "\n");
        return convert_write_failed;
    default:
        return convert_ok;
    }
}

int convert(const convert_settings& s, const std::string& project, dos::output_lock& lock) {
    dos::date_time when = dos::now();

    // The project is read in full before any output is opened: it may be
    // the makefile itself.
    std::string text;
    int read_rc;
    {
        dos::text_in prj;
        if (!dos::open_read(prj, project)) {
            dos::err("Can not open " + project + "\n");
            return convert_open_failed;
        }
        read_rc = read_project(prj, text);
    }
    // Both outputs go to temporary files first; they are discarded on every
    // return before the commit, so the previous files stay as they were.
    std::string rsp_name = s.makefile_name;
    to_lower(force_ext(rsp_name, ".rsp"));
    dos::text_out mk, rsp;
    if (int rc = open_outputs(s, rsp_name, mk, rsp)) return rc;
    target_list list;
    if (int rc = start_list(list)) return rc;

    dos::out("\nPRJGEN \"" + project + "\"\n\n");
    if (int rc = name_executable(list, project)) return rc;
    if (read_rc == convert_no_memory) {
        dos::err(no_memory);
        return convert_no_memory;
    }
    if (read_rc != convert_ok) {
        dos::err("Can not read " + project + "\n");
        return convert_open_failed;
    }
    if (!is_text(text)) {
        dos::err("Can not read " + project + ": it is not a text file\n");
        return convert_bad_name;
    }
    // A Windows editor's "UTF-8 with BOM" puts a byte-order mark first, which
    // would become part of the first module's name unseen.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    if (int rc = build_targets(list, text, project)) return rc;

    write_makefile(mk, rsp, s, project, rsp_name, when, list.first);
    dos::heap_release(list.heap);

    return finish_outputs(s, rsp_name, mk, rsp, lock);
}

}  // namespace

int convert_project(const convert_settings& s, const std::string& project, dos::output_lock& lock) {
    // Memory may run out anywhere: the project fails, the run goes on.
    try {
        return convert(s, project, lock);
    } catch (const std::bad_alloc&) {
        dos::err(no_memory);
        return convert_no_memory;
    }
}

int convert_project(const convert_settings& s, const std::string& project) {
    dos::output_lock lock;
    return convert_project(s, project, lock);
}

}  // namespace prjgen
