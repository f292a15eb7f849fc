#include "standins/dryrun/build_order.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

#include "dos/dos.h"
#include "standins/dryrun/dos_names.h"

namespace prjgen::dryrun {

namespace {

enum class mark { unseen, in_progress, done };

// The time of a target whose commands would run: newer than every file.
constexpr std::int64_t made_now = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t oldest = std::numeric_limits<std::int64_t>::min();

struct frame {
    std::size_t rule;
    std::size_t next_dep = 0;
    std::int64_t newest = oldest;  // of the dependencies visited so far
};

struct walk {
    const makefile_model& model;
    const file_times& files;
    listing& out;
    std::vector<mark> marks;
    std::vector<std::int64_t> times;  // of each rule once done: its file's, or made_now
    std::vector<frame> stack;
};

void refuse(walk& w, int line, std::string message) { w.out.refusals.push_back({line, std::move(message)}); }

// False, after a refusal, when DOS cannot hold the name.
bool check_name(walk& w, const name_at& at) {
    const std::string fault = dos_name_fault(at.name);
    if (fault.empty()) return true;
    refuse(w, at.line, at.name + " is not a DOS file name: " + fault);
    return false;
}

// DOS MAKE reads the whole makefile first: a target given commands by two
// rule lines stops it before anything is made.
void check_commands_once(walk& w) {
    for (const rule& r : w.model.rules)
        if (r.commands_again != 0)
            refuse(w, r.commands_again,
                   r.target.name + " has commands in two rules (the first at line " +
                       std::to_string(r.commands_from) + ")");
}

const std::int64_t* file_time_of(const walk& w, std::string_view name) {
    const auto found = w.files.find(dos::ascii_upper(name));
    return found == w.files.end() ? nullptr : &found->second;
}

// Makes the rule whose dependencies are all visited: its commands are
// listed when it is out of date.
void finish(walk& w) {
    const frame top = w.stack.back();
    w.stack.pop_back();
    const rule& current = w.model.rules[top.rule];
    const std::int64_t* own = file_time_of(w, current.target.name);
    const bool out_of_date = !own || top.newest > *own;
    if (out_of_date) {
        w.out.commands.insert(w.out.commands.end(), current.commands.begin(), current.commands.end());
        w.out.up_to_date = false;
    }
    w.times[top.rule] = out_of_date ? made_now : *own;
    w.marks[top.rule] = mark::done;
    if (!w.stack.empty()) w.stack.back().newest = std::max(w.stack.back().newest, w.times[top.rule]);
}

// Takes the next dependency of the rule on top.
void visit_next(walk& w) {
    frame& top = w.stack.back();
    const rule& current = w.model.rules[top.rule];
    const name_at& dep = current.deps[top.next_dep++];
    const bool dos_name = check_name(w, dep);
    const std::size_t d = find_rule(w.model, dep.name);
    if (d == std::string_view::npos) {
        const std::int64_t* time = file_time_of(w, dep.name);
        if (time)
            top.newest = std::max(top.newest, *time);
        else if (dos_name)
            refuse(w, dep.line, dep.name + " is neither a file nor a target");
    } else if (w.marks[d] == mark::done) {
        top.newest = std::max(top.newest, w.times[d]);
    } else if (w.marks[d] == mark::in_progress) {
        w.out.notes.push_back("circular dependency of " + current.target.name + " on " + dep.name + " dropped");
    } else {
        w.marks[d] = mark::in_progress;
        w.stack.push_back({d});
    }
}

}  // namespace

listing command_listing(const makefile_model& model, std::string_view goal, const file_times& files) {
    listing out;
    out.up_to_date = true;
    if (model.rules.empty() && goal.empty()) return out;
    walk w{model, files, out, std::vector<mark>(model.rules.size(), mark::unseen),
           std::vector<std::int64_t>(model.rules.size(), oldest), {}};
    const name_at wanted = goal.empty() ? model.rules[0].target : name_at{std::string(goal), 0};
    out.goal = wanted.name;
    check_commands_once(w);
    const bool dos_name = check_name(w, wanted);
    const std::size_t root = find_rule(model, wanted.name);
    if (root == std::string_view::npos) {
        if (dos_name && !file_time_of(w, wanted.name)) refuse(w, 0, wanted.name + " is neither a file nor a target");
    } else {
        w.marks[root] = mark::in_progress;
        w.stack.push_back({root});
    }
    while (!w.stack.empty()) {
        if (w.stack.back().next_dep == model.rules[w.stack.back().rule].deps.size())
            finish(w);
        else
            visit_next(w);
    }
    if (!out.refusals.empty()) {
        out.commands.clear();
        out.up_to_date = false;
        std::stable_sort(out.refusals.begin(), out.refusals.end(),
                         [](const makefile_fault& a, const makefile_fault& b) { return a.line < b.line; });
    }
    return out;
}

}  // namespace prjgen::dryrun
