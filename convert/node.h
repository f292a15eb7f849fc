// The file-name records of a conversion and the heap they live in.
#pragma once

#include <cstddef>
#include <string_view>

#include "dos/dos.h"

namespace prjgen {

// A name holds at most 79 characters and its terminator.
constexpr std::size_t name_size = 80;

struct node {
    char name[name_size];  // a file name, in lower case
    node* deps;            // first node of this node's dependency list
    node* next;            // next node of the list this node belongs to
};

// A zero-filled node from the heap, or nullptr when memory is exhausted.
node* new_node(dos::heap& h);

// Copies text into the node's name. False, leaving the name unchanged, when
// the text does not fit.
bool set_name(node& n, std::string_view text);

}  // namespace prjgen
