#include "convert/target_list.h"

#include <algorithm>
#include <cstring>

#include "convert/names.h"
#include "dos/ascii.h"

namespace prjgen {
namespace {

constexpr std::size_t piece_size = 255;
constexpr const char* no_memory = "Can not allocate memory";

bool is_separator(char c) { return c == ' ' || c == '(' || c == ')' || c == ',' || c == '\n'; }

// The working state of one reading.
struct reader {
    target_list& list;
    const std::string& project;
    node* current;           // the current target, the last of the list
    node* last_dep = nullptr;  // the last dependency appended to current
};

// A node named like t, with the extension forced to ext unless ext is null,
// or nullptr after reporting why not.
node* renamed_copy(target_list& list, const node& t, const char* ext, const std::string& project,
                   int& result) {
    node* n = new_node(list.heap);
    if (!n) {
        dos::err(no_memory);
        result = convert_no_memory;
        return nullptr;
    }
    std::memcpy(n->name, t.name, name_size);
    if (ext && !force_ext(to_lower(n->name), name_size, ext)) {
        std::string wanted = t.name;
        report_long_name(project, force_ext(wanted, ext));
        result = convert_bad_name;
        return nullptr;
    }
    return n;
}

// Puts a ".c" target's own source at the front of its dependencies, once its
// line has been read. Other targets, and the executable node, stay as they are.
int complete(target_list& list, node* t, const std::string& project) {
    if (t == list.first || extension_of(t->name) != ".c") return convert_ok;
    int result = convert_ok;
    node* own = renamed_copy(list, *t, ".c", project, result);
    if (!own) return result;
    own->next = t->deps;
    t->deps = own;
    return convert_ok;
}

int take_word(reader& r, std::string_view word, bool first) {
    node* n = new_node(r.list.heap);
    if (!n) return convert_no_memory;  // no message for a word's node
    if (!set_name(*n, word)) {
        report_long_name(r.project, word);
        return convert_bad_name;
    }
    if (!first) {
        (r.last_dep ? r.last_dep->next : r.current->deps) = n;
        r.last_dep = n;
        return convert_ok;
    }
    if (!default_ext(n->name, name_size, "c")) {
        std::string wanted(word);
        report_long_name(r.project, default_ext(wanted, "c"));
        return convert_bad_name;
    }
    node* previous = r.current;
    previous->next = n;
    r.current = n;
    r.last_dep = nullptr;
    return complete(r.list, previous, r.project);
}

// One piece: its first word starts a target, the others are its dependencies.
// A piece without words changes nothing.
int take_piece(reader& r, char* piece, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) piece[i] = dos::ascii_lower(piece[i]);
    bool first = true;
    for (std::size_t i = 0; i < size;) {
        while (i < size && is_separator(piece[i])) ++i;
        std::size_t j = i;
        while (j < size && !is_separator(piece[j])) ++j;
        if (j == i) break;
        if (int rc = take_word(r, std::string_view(piece + i, j - i), first)) return rc;
        first = false;
        i = j;
    }
    return convert_ok;
}

// Pass A: one entry per target in the executable's dependencies, ".c" targets
// listed as their objects.
int add_objects(target_list& list, const std::string& project) {
    node* tail = nullptr;
    for (node* t = list.first->next; t; t = t->next) {
        int result = convert_ok;
        node* n = extension_of(t->name) == ".c" ? renamed_copy(list, *t, ".obj", project, result)
                                                 : renamed_copy(list, *t, nullptr, project, result);
        if (!n) return result;
        (tail ? tail->next : list.first->deps) = n;
        tail = n;
    }
    return convert_ok;
}

// Pass B: a target with dependencies but no source of its own gets one in front.
int add_sources(target_list& list, const std::string& project) {
    for (node* t = list.first->next; t; t = t->next) {
        if (!t->deps) continue;
        bool c_target = extension_of(t->name) == ".c";
        const node* d = t->deps;
        while (d && !(extension_of(d->name) == ".c" && (!c_target || std::strcmp(d->name, t->name) == 0)))
            d = d->next;
        if (d) continue;
        int result = convert_ok;
        node* own = renamed_copy(list, *t, ".c", project, result);
        if (!own) return result;
        own->next = t->deps;
        t->deps = own;
    }
    return convert_ok;
}

}  // namespace

void report_long_name(const std::string& project, std::string_view name) {
    std::string shown(name.substr(0, 60));
    if (name.size() > 60) shown += "...";
    dos::err("Name too long in " + project + ": " + shown + " (a name holds at most 79 characters)\n");
}

int start_list(target_list& list) {
    list.first = new_node(list.heap);
    if (!list.first) {
        dos::err(no_memory);
        return convert_no_memory;
    }
    return convert_ok;
}

int name_executable(target_list& list, const std::string& project) {
    std::string name = project;
    force_ext(to_lower(name), "exe");
    if (!set_name(*list.first, name)) {
        report_long_name(project, name);
        return convert_bad_name;
    }
    return convert_ok;
}

int build_targets(target_list& list, std::string& text, const std::string& project) {
    reader r{list, project, list.first};
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t size = std::min(piece_size, text.size() - pos);
        if (const void* lf = std::memchr(&text[pos], '\n', size))
            size = static_cast<const char*>(lf) - &text[pos] + 1;
        if (int rc = take_piece(r, &text[pos], size)) return rc;
        pos += size;
    }
    if (int rc = complete(list, r.current, project)) return rc;
    if (int rc = add_objects(list, project)) return rc;
    return add_sources(list, project);
}

}  // namespace prjgen
