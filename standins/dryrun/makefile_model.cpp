#include "standins/dryrun/makefile_model.h"

#include <algorithm>

#include "dos/dos.h"

namespace prjgen::dryrun {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string_view trim_left(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size() && is_blank(s[b])) ++b;
    return s.substr(b);
}

std::vector<std::string> split_words(std::string_view s) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_blank(s[i])) ++i;
        const std::size_t b = i;
        while (i < s.size() && !is_blank(s[i])) ++i;
        if (i > b) words.emplace_back(s.substr(b, i - b));
    }
    return words;
}

// The file's physical lines, each without its line feed and carriage return.
struct line_reader {
    std::string_view text;
    std::size_t pos = 0;
    int number = 0;  // of the line last read
};

bool next_line(line_reader& r, std::string_view& line) {
    if (r.pos >= r.text.size()) return false;
    std::size_t end = r.text.find('\n', r.pos);
    if (end == std::string_view::npos) end = r.text.size();
    line = r.text.substr(r.pos, end - r.pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // After a last line without a line feed this is size + 1, so the end test above has to be >=
    // rather than ==.
    r.pos = end + 1;
    ++r.number;
    return true;
}

// The rule colon: see makefile_model.h.
std::size_t find_rule_colon(std::string_view line) {
    const std::size_t first = find_outside_refs(line, ':');
    // In `C:\A.OBJ: B.C` the colon at 1 is followed by a backslash, so the search goes on and
    // returns the one at 8.
    for (std::size_t at = first; at != std::string_view::npos; at = find_outside_refs(line, ':', at + 1))
        if (at + 1 == line.size() || is_blank(line[at + 1])) return at;
    return first;
}

struct parse_state {
    makefile_model& model;
    std::vector<std::size_t> current;  // rules of the most recent rule line
    int current_line = 0;              // where that rule line begins
    bool dropping_commands = false;    // the most recent rule line was malformed
    std::vector<makefile_fault>& faults;
};

void fail(parse_state& st, int line, std::string reason) { st.faults.push_back({line, std::move(reason)}); }

// After a malformed line that may have been meant as a rule, the commands
// under it belong to no rule; they are left out without a fault of their own.
void fail_rule_line(parse_state& st, int line, std::string reason) {
    st.current.clear();
    st.dropping_commands = true;
    fail(st, line, std::move(reason));
}

void add_command(parse_state& st, int line, std::string_view text) {
    if (st.current.empty()) {
        if (!st.dropping_commands) fail(st, line, "command line before any rule");
        return;
    }
    const std::string_view command = trim_left(text);
    if (!refs_terminated(command)) return fail(st, line, "unterminated $( reference");
    const std::string expanded = expand_macros(command, st.model.macros);
    for (std::size_t r : st.current) {
        rule& target = st.model.rules[r];
        if (target.commands_from != 0 && target.commands_from != st.current_line) {
            if (target.commands_again == 0) target.commands_again = st.current_line;
            continue;
        }
        target.commands_from = st.current_line;
        target.commands.push_back(expanded);
    }
}

void add_macro(parse_state& st, int line, std::string_view text, std::size_t eq) {
    const std::string_view name = trim(text.substr(0, eq));
    if (name.empty()) return fail(st, line, "macro definition without a name");
    for (char c : name)
        if (is_blank(c)) return fail(st, line, "blank in a macro name");
    st.model.macros[std::string(name)] = expand_macros(trim(text.substr(eq + 1)), st.model.macros);
}

void add_rule(parse_state& st, int line, std::string_view text, std::size_t colon) {
    const auto targets = split_words(expand_macros(text.substr(0, colon), st.model.macros));
    if (targets.empty()) return fail_rule_line(st, line, "rule without a target");
    const auto deps = split_words(expand_macros(text.substr(colon + 1), st.model.macros));
    st.current.clear();
    st.current_line = line;
    st.dropping_commands = false;
    for (const std::string& target : targets) {
        auto [it, added] = st.model.index.emplace(dos::ascii_upper(target), st.model.rules.size());
        if (added) st.model.rules.push_back(rule{{target, line}, {}, {}, 0});
        st.current.push_back(it->second);
    }
    // `a A: b` names one rule: it gets the dependencies and commands once.
    std::sort(st.current.begin(), st.current.end());
    st.current.erase(std::unique(st.current.begin(), st.current.end()), st.current.end());
    for (std::size_t r : st.current) {
        auto& rule_deps = st.model.rules[r].deps;
        for (const std::string& dep : deps) rule_deps.push_back({dep, line});
    }
}

void parse_line(parse_state& st, line_reader& reader, std::string_view first) {
    const int line = reader.number;
    if (trim(first).empty()) return;
    if (first[0] == '\t') return add_command(st, line, first);
    if (trim_left(first)[0] == '#') return;
    if (!refs_terminated(first)) return fail_rule_line(st, line, "unterminated $( reference");

    const std::size_t eq = find_outside_refs(first, '=');
    const std::size_t colon = find_rule_colon(first);
    if (eq != std::string_view::npos && (colon == std::string_view::npos || eq < colon))
        return add_macro(st, line, first, eq);

    std::string joined(first);
    while (!joined.empty() && joined.back() == '\\') {
        std::string_view more;
        if (!next_line(reader, more)) return fail_rule_line(st, line, "continuation at end of file");
        joined.back() = ' ';
        joined.append(trim_left(more));
    }
    if (!refs_terminated(joined)) return fail_rule_line(st, line, "unterminated $( reference");
    const std::size_t rule_colon = find_rule_colon(joined);
    if (rule_colon == std::string::npos)
        return fail_rule_line(st, line, "line is not a comment, macro definition, rule or command");
    return add_rule(st, line, joined, rule_colon);
}

}  // namespace

bool parse_makefile(std::string_view text, makefile_model& model, std::vector<makefile_fault>& faults) {
    const std::size_t faults_before = faults.size();
    parse_state st{model, {}, 0, false, faults};
    line_reader reader{text};
    std::string_view line;
    while (next_line(reader, line)) parse_line(st, reader, line);
    return faults.size() == faults_before;
}

std::size_t find_rule(const makefile_model& model, std::string_view name) {
    // Must fold case exactly as add_rule does when it fills the index.
    const auto found = model.index.find(dos::ascii_upper(name));
    return found == model.index.end() ? std::string_view::npos : found->second;
}

}  // namespace prjgen::dryrun
