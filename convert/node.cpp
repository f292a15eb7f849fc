#include "convert/node.h"

#include <cstring>

namespace prjgen {

node* new_node(dos::heap& h) {
    void* p = dos::heap_alloc(h, sizeof(node));
    if (!p) return nullptr;
    std::memset(p, 0, sizeof(node));
    return static_cast<node*>(p);
}

bool set_name(node& n, std::string_view text) {
    if (text.size() >= name_size) return false;
    std::memcpy(n.name, text.data(), text.size());
    n.name[text.size()] = '\0';
    return true;
}

}  // namespace prjgen
