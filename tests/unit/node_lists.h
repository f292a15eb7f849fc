// Target lists built by hand, so the writers are tested apart from the reader.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "convert/node.h"

namespace prjgen::testing_support {

struct node_list {
    std::unique_ptr<dos::heap> heap = std::make_unique<dos::heap>();
    node* first = nullptr;
};

inline node* make_node(node_list& l, const std::string& name) {
    node* n = new_node(*l.heap, name);
    EXPECT_NE(n, nullptr) << name;
    return n;
}

// Each row is a node's name followed by the names of its dependencies; the
// first row is the executable node.
inline node_list make_list(const std::vector<std::vector<std::string>>& rows) {
    node_list l;
    node* last = nullptr;
    for (const auto& row : rows) {
        node* t = make_node(l, row.at(0));
        (last ? last->next : l.first) = t;
        last = t;
        node* dep = nullptr;
        for (std::size_t i = 1; i < row.size(); ++i) {
            node* d = make_node(l, row[i]);
            (dep ? dep->next : t->deps) = d;
            dep = d;
        }
    }
    return l;
}

}  // namespace prjgen::testing_support
