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

// Writes the line that says why an output was refused, if it has one.
void say_why_refused(dos::refusal why, const std::string& name) {
    switch (why) {
    case dos::refusal::read_only:
        dos::err(name + " is read-only.\n");
        break;
    case dos::refusal::started_by_holder:
        dos::err("PRJGEN is already running in this directory and started this run: waiting for it would never end.\n");
        break;
    case dos::refusal::holder_waits_for_ours:
        dos::err("PRJGEN is already running in this directory and waits for a run that started this one: "
                 "waiting for it would never end.\n");
        break;
    default:
        break;
    }
}

// A makefile the tool did not write is the user's: it is kept under the
// backup name when it is replaced, and is not replaced when that name is
// taken or it cannot be kept. backup is set to the name it is kept under.
int keep_hand_written(const convert_settings& s, dos::text_out& mk, std::string& backup) {
    dos::replaced_file old = dos::replaced_by(mk, written_by_size);
    if (!old.exists || (old.readable && written_by_prjgen(old.head))) return convert_ok;
    std::string name = s.makefile_name;
    to_upper(force_ext(name, "BAK"));
    switch (dos::keep_replaced_as(mk, name)) {
    case dos::keeping::kept:
        backup = name;
        return convert_ok;
    case dos::keeping::backup_exists:
        dos::err(s.makefile_name + " was not written by PRJGEN and " + name + " exists: move one of them away.\n");
        break;
    case dos::keeping::cannot_keep:
        break;
    }
    dos::err("Can not create " + s.makefile_name + "\n");
    return convert_open_failed;
}

// Opens the makefile, then the response file; reports the one that cannot
// be written.
int open_outputs(const convert_settings& s, const std::string& rsp_name, dos::text_out& mk, dos::text_out& rsp,
                 std::string& backup) {
    if (!dos::open_write(mk, s.makefile_name)) {
        say_why_refused(mk.refused, s.makefile_name);
        dos::err("Can not create " + s.makefile_name + "\n");
        return convert_open_failed;
    }
    if (int rc = keep_hand_written(s, mk, backup)) return rc;
    if (!dos::open_write(rsp, rsp_name)) {
        say_why_refused(rsp.refused, rsp_name);
        dos::err("Can not create response file " + rsp_name + "\n");
        return convert_open_failed;
    }
    return convert_ok;
}

// Closes both outputs and, when both were written in full, puts them in
// place, the response file first (the makefile names it); reports each file
// that could not be written.
int finish_outputs(const convert_settings& s, const std::string& rsp_name, dos::text_out& mk, dos::text_out& rsp,
                   const std::string& backup, dos::output_lock& lock) {
    bool rsp_ok = dos::close(rsp);
    bool mk_ok = dos::close(mk);
    if (!mk_ok) dos::err("Can not write " + s.makefile_name + "\n");
    if (!rsp_ok) dos::err("Can not write " + rsp_name + "\n");
    if (!mk_ok || !rsp_ok) return convert_write_failed;

    switch (dos::commit({&rsp, &mk}, lock)) {
    case 0:
        if (lock.refused != dos::refusal::none) {
            // The wait for the folder's lock would never have ended.
            say_why_refused(lock.refused, s.makefile_name);
            dos::err("Can not create " + s.makefile_name + "\n");
            return convert_open_failed;
        }
        dos::err("Can not write " + rsp_name + "\n");
        return convert_write_failed;
    case 1:
        dos::err("Can not write " + s.makefile_name + "\n");
        return convert_write_failed;
    default:
        if (!backup.empty()) dos::err(s.makefile_name + " was not written by PRJGEN: kept as " + backup + ".\n");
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
    std::string backup;
    if (int rc = open_outputs(s, rsp_name, mk, rsp, backup)) return rc;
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

    return finish_outputs(s, rsp_name, mk, rsp, backup, lock);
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
