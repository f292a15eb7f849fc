#include "convert/target_list.h"

#include <algorithm>
#include <cstring>

#include "convert/names.h"
#include "dos/dos.h"

namespace prjgen {
namespace {

constexpr std::size_t piece_size = 255;
constexpr const char* no_memory = "Can not allocate memory";

// Every byte lower-cased, except the five separators (space, "(", ")", ","
// and line feed), which read 0. The NUL byte reads 0 as well but belongs to
// words; it is told apart by its own value. One look-up per byte classifies
// it and gives its lower-case form.
struct byte_table {
    unsigned char word_byte[256];
};

byte_table make_byte_table() {
    byte_table t{};
    for (int c = 0; c < 256; ++c) t.word_byte[c] = static_cast<unsigned char>(dos::ascii_lower(static_cast<char>(c)));
    for (unsigned char c : {' ', '(', ')', ',', '\n'}) t.word_byte[c] = 0;
    return t;
}

const byte_table bytes = make_byte_table();

bool is_separator(char c) { return c != '\0' && bytes.word_byte[static_cast<unsigned char>(c)] == 0; }

// The working state of one reading.
struct reader {
    target_list& list;
    const std::string& project;
    node* current;           // the current target, the last of the list
    node* last_dep = nullptr;  // the last dependency appended to current
};

// A node named like t, with the extension forced to ext (".c" or ".obj")
// unless ext is empty, or nullptr after reporting why not. Every name in the
// list is lower case already, so the copy is too; without ext it shares t's
// name. The node is taken before the name is checked, as a memory failure
// comes first.
node* renamed_copy(target_list& list, const node& t, std::string_view ext, const std::string& project,
                   int& result) {
    char name[name_size];
    std::string_view renamed;
    bool fits = true;
    if (!ext.empty()) {
        // Forcing an extension that begins with '.': the name up to its first
        // '.', then the extension.
        std::string_view base = name_of(t).substr(0, t.dot);
        fits = base.size() + ext.size() < name_size;
        if (fits) {
            std::memcpy(name, base.data(), base.size());
            std::memcpy(name + base.size(), ext.data(), ext.size());
            renamed = std::string_view(name, base.size() + ext.size());
        }
    }
    node* n = ext.empty() ? new_node_named_like(list.heap, t) : new_node(list.heap, renamed, fits ? t.dot : 0);
    if (!n) {
        dos::err(no_memory);
        result = convert_no_memory;
        return nullptr;
    }
    if (!fits) {
        std::string wanted(name_of(t));
        report_long_name(project, force_ext(wanted, ext));
        result = convert_bad_name;
        return nullptr;
    }
    return n;
}

// Puts a ".c" target's own source at the front of its dependencies, once its
// line has been read. Other targets, and the executable node, stay as they are.
int complete(target_list& list, node* t, const std::string& project) {
    if (t == list.first || ext_of(*t) != ".c") return convert_ok;
    int result = convert_ok;
    // Forcing ".c" onto a name whose extension is ".c" leaves it as it is.
    node* own = renamed_copy(list, *t, {}, project, result);
    if (!own) return result;
    own->next = t->deps;
    t->deps = own;
    return convert_ok;
}

// A word of the project file. dot is where its first '.' is (its size
// without one); with_nul when it holds a NUL byte, at which its name ends
// (the text is checked for those before it is read); terminated when a NUL
// follows it in the text, so that its node can keep its name there instead of
// a copy when the name is the word itself.
int take_word(reader& r, std::string_view word, std::size_t dot, bool first, bool with_nul, bool terminated) {
    bool word_fits = word.size() < name_size, fits = word_fits;
    std::string_view text = word;
    if (with_nul) {
        text = word.substr(0, word.find('\0'));
        dot = std::min(dot, text.size());
    }
    // A target's name gets the default extension "c".
    char name[name_size];
    bool in_text = terminated && !with_nul;
    if (word_fits && first && dot == text.size()) {
        // No '.': the name and ".c", when both fit.
        fits = text.size() + 2 < name_size;
        if (fits) {
            if (!text.empty()) std::memcpy(name, text.data(), text.size());
            name[text.size()] = '.';
            name[text.size() + 1] = 'c';
            text = std::string_view(name, text.size() + 2);
        }
        in_text = false;
    }
    node* n = !fits     ? new_node(r.list.heap, {})
              : in_text ? new_node_at(r.list.heap, text, dot)
                        : new_node(r.list.heap, text, dot);
    if (!n) return convert_no_memory;  // no message for a word's node
    if (!word_fits) {
        report_long_name(r.project, word);
        return convert_bad_name;
    }
    if (!fits) {
        std::string wanted(word);
        report_long_name(r.project, default_ext(wanted, "c"));
        return convert_bad_name;
    }
    if (!first) {
        (r.last_dep ? r.last_dep->next : r.current->deps) = n;
        r.last_dep = n;
        return convert_ok;
    }
    node* previous = r.current;
    previous->next = n;
    r.current = n;
    r.last_dep = nullptr;
    return complete(r.list, previous, r.project);
}

// One piece: its first word starts a target, the others are its dependencies.
// A piece without words changes nothing. The words are lower-cased in place
// (separators are no letters, so that lower-cases the piece), and the
// separator after a word becomes a NUL that ends its name in the text.
int take_piece(reader& r, char* piece, std::size_t size, bool at_end) {
    bool first = true;
    for (std::size_t i = 0; i < size;) {
        while (i < size && is_separator(piece[i])) ++i;
        std::size_t j = i, dot = std::string_view::npos;
        bool with_nul = false;
        for (; j < size; ++j) {
            unsigned char c = bytes.word_byte[static_cast<unsigned char>(piece[j])];
            if (c == 0) {
                if (piece[j] != '\0') break;
                with_nul = true;
            }
            if (c == '.' && dot == std::string_view::npos) dot = j - i;
            piece[j] = static_cast<char>(c);
        }
        if (j == i) break;
        // After the last piece comes the string's own terminator; a word cut
        // off by the piece's length runs on into the next piece.
        bool terminated = j < size || at_end;
        if (j < size) piece[j] = '\0';
        std::string_view word(piece + i, j - i);
        if (int rc = take_word(r, word, std::min(dot, word.size()), first, with_nul, terminated)) return rc;
        first = false;
        i = j + 1;
    }
    return convert_ok;
}

// The executable's objects: one dependency of the executable per target, ".c"
// targets listed as their objects.
int add_objects(target_list& list, const std::string& project) {
    node* tail = nullptr;
    for (node* t = list.first->next; t; t = t->next) {
        int result = convert_ok;
        node* n = renamed_copy(list, *t, ext_of(*t) == ".c" ? ".obj" : "", project, result);
        if (!n) return result;
        (tail ? tail->next : list.first->deps) = n;
        tail = n;
    }
    return convert_ok;
}

// Own sources: a target with dependencies but no source of its own gets one in
// front of them.
int add_sources(target_list& list, const std::string& project) {
    for (node* t = list.first->next; t; t = t->next) {
        if (!t->deps) continue;
        bool c_target = ext_of(*t) == ".c";
        const node* d = t->deps;
        while (d && !(ext_of(*d) == ".c" && (!c_target || name_of(*d) == name_of(*t)))) d = d->next;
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
    list.first = new_node_named_like(list.heap, node{});
    if (!list.first) {
        dos::err(no_memory);
        return convert_no_memory;
    }
    return convert_ok;
}

int name_executable(target_list& list, const std::string& project) {
    std::string name = project;
    force_ext(to_lower(name), "exe");
    if (name.size() >= name_size) {
        report_long_name(project, name);
        return convert_bad_name;
    }
    name.copy(list.exe_name, name.size());
    list.exe_name[name.size()] = '\0';
    point_at_name(*list.first, list.exe_name);
    return convert_ok;
}

int build_targets(target_list& list, std::string& text, const std::string& project) {
    reader r{list, project, list.first};
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t size = std::min(piece_size, text.size() - pos);
        if (const void* lf = std::memchr(&text[pos], '\n', size))
            size = static_cast<const char*>(lf) - &text[pos] + 1;
        if (int rc = take_piece(r, &text[pos], size, pos + size == text.size())) return rc;
        pos += size;
    }
    if (int rc = complete(list, r.current, project)) return rc;
    if (int rc = add_objects(list, project)) return rc;
    return add_sources(list, project);
}

}  // namespace prjgen
