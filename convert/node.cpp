/*
 * Takes nodes from the conversion's heap and records each name's length and first '.' once, so
 * that later passes need no scan. The makers differ in where the name lives: copied behind the
 * node, left in the caller's text, or shared with another node. Too long a text is refused before
 * the heap is touched.
 */
#include "convert/node.h"

#include <cstring>
#include <new>


namespace prjgen {
namespace {

std::size_t first_dot(const char* name, std::size_t size) {
    const void* dot = size ? std::memchr(name, '.', size) : nullptr;  // an empty view may have no data
    return dot ? static_cast<std::size_t>(static_cast<const char*>(dot) - name) : size;
}

// Both numbers fit a byte because the callers have already limited size to 79; "main.c" gives size
// 6 and dot 4.
void describe(node& n, const char* name, std::size_t size, std::size_t dot) {
    n.name = name;
    n.size = static_cast<std::uint8_t>(size);
    n.dot = static_cast<std::uint8_t>(dot);
}

}  // namespace

node* new_node(dos::heap& h, std::string_view text) { return new_node(h, text, first_dot(text.data(), text.size())); }

node* new_node(dos::heap& h, std::string_view text, std::size_t dot) {
    if (text.size() >= name_size) return nullptr;
    void* p = dos::heap_alloc(h, sizeof(node) + text.size() + 1, alignof(node));
    if (!p) return nullptr;
    node* n = new (p) node;
    // The name starts right behind the node in the same block, hence the text's length plus one
    // for the terminator in the allocation.
    char* name = reinterpret_cast<char*>(n + 1);
    // An empty name may have no data at all: memcpy must not see it.
    if (!text.empty()) std::memcpy(name, text.data(), text.size());
    name[text.size()] = '\0';
    describe(*n, name, text.size(), dot);
    return n;
}

node* new_node_at(dos::heap& h, std::string_view text, std::size_t dot) {
    if (text.size() >= name_size) return nullptr;
    void* p = dos::heap_alloc(h, sizeof(node), alignof(node));
    if (!p) return nullptr;
    node* n = new (p) node;
    describe(*n, text.data(), text.size(), dot);
    return n;
}

node* new_node_named_like(dos::heap& h, const node& n) {
    void* p = dos::heap_alloc(h, sizeof(node), alignof(node));
    if (!p) return nullptr;
    node* copy = new (p) node;
    copy->name = n.name;
    copy->size = n.size;
    copy->dot = n.dot;
    return copy;
}

bool point_at_name(node& n, const char* name) {
    std::size_t size = std::strlen(name);
    if (size >= name_size) return false;
    describe(n, name, size, first_dot(name, size));
    return true;
}

}  // namespace prjgen
