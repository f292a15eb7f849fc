// The file-name records of a conversion and the heap they live in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dos/dos.h"

namespace prjgen {

// A name holds at most 79 characters and its terminator.
constexpr std::size_t name_size = 80;

// A node takes only the room its name needs, and knows the name's length and
// where its extension begins: a large project has hundreds of thousands of
// nodes, and fixed 80-byte names, scanned again by every pass, would make the
// conversion's memory, and the time spent filling and walking it, several
// times larger. A name never changes once the node is made, so nodes of the
// same name may share it.
struct node {
    node* deps = nullptr;   // first node of this node's dependency list
    node* next = nullptr;   // next node of the list this node belongs to
    const char* name = "";  // a file name, in lower case, at most 79 characters
    std::uint8_t size = 0;  // the length of name
    std::uint8_t dot = 0;   // where its extension begins: its first '.', or its end
};

// The name, and its extension: from the first '.' to the end, the '.'
// included, empty when there is no '.'.
inline std::string_view name_of(const node& n) { return {n.name, n.size}; }
inline std::string_view ext_of(const node& n) { return {n.name + n.dot, static_cast<std::size_t>(n.size - n.dot)}; }

// A node without links named text, the name stored with it in the heap. text
// holds at most 79 characters and no NUL byte; dot, when given, is where its
// first '.' is (text.size() without one), which saves a search. nullptr when
// memory is exhausted (or text is too long).
node* new_node(dos::heap& h, std::string_view text);
node* new_node(dos::heap& h, std::string_view text, std::size_t dot);

// The same for a text held elsewhere, with a NUL right after it, that
// outlives the node: the node keeps its name there.
node* new_node_at(dos::heap& h, std::string_view text, std::size_t dot);

// A node without links that shares the name of n; nullptr when memory is
// exhausted.
node* new_node_named_like(dos::heap& h, const node& n);

// Points the node at a terminated name held elsewhere, which must outlive it,
// and notes its length and extension. False when the name is too long.
bool point_at_name(node& n, const char* name);

}  // namespace prjgen
