#include "standins/dryrun/build_order.h"

#include <cstddef>

namespace prjgen::dryrun {

namespace {

enum class mark { unseen, in_progress, done };

struct frame {
    std::size_t rule;
    std::size_t next_dep;
};

}  // namespace

listing command_listing(const makefile_model& model, std::string_view goal) {
    listing out;
    if (model.rules.empty()) return out;
    const std::size_t root = goal.empty() ? 0 : find_rule(model, goal);
    if (root == std::string_view::npos) return out;

    std::vector<mark> marks(model.rules.size(), mark::unseen);
    std::vector<frame> stack{{root, 0}};
    marks[root] = mark::in_progress;
    while (!stack.empty()) {
        const std::size_t r = stack.back().rule;
        const rule& current = model.rules[r];
        if (stack.back().next_dep == current.deps.size()) {
            out.commands.insert(out.commands.end(), current.commands.begin(), current.commands.end());
            marks[r] = mark::done;
            stack.pop_back();
            continue;
        }
        const std::string& dep = current.deps[stack.back().next_dep++];
        const std::size_t d = find_rule(model, dep);
        if (d == std::string_view::npos || marks[d] == mark::done) continue;
        if (marks[d] == mark::in_progress) {
            out.notes.push_back("circular dependency of " + current.target + " on " + dep + " dropped");
            continue;
        }
        marks[d] = mark::in_progress;
        stack.push_back({d, 0});
    }
    return out;
}

}  // namespace prjgen::dryrun
