#include <cstdlib>
#include <new>

#include "dos/dos.h"

namespace prjgen::dos {
namespace {

long remaining = -1;
constexpr std::size_t block_size = 1 << 16;
constexpr std::size_t align = alignof(std::max_align_t);

}  // namespace

heap::~heap() { heap_release(*this); }

void* heap_alloc(heap& h, std::size_t size) {
    if (remaining == 0) return nullptr;
    size = (size + align - 1) / align * align;
    if (size > h.free_size) {
        std::size_t want = size > block_size ? size : block_size;
        void* block = std::malloc(want);
        if (!block) return nullptr;
        try {
            h.blocks.push_back(block);
        } catch (const std::bad_alloc&) {
            std::free(block);
            return nullptr;
        }
        h.free_space = static_cast<char*>(block);
        h.free_size = want;
    }
    if (remaining > 0) --remaining;
    void* p = h.free_space;
    h.free_space += size;
    h.free_size -= size;
    return p;
}

void heap_release(heap& h) {
    for (void* b : h.blocks) std::free(b);
    h.blocks.clear();
    h.free_space = nullptr;
    h.free_size = 0;
}

void set_heap_limit(long allocations) { remaining = allocations; }

}  // namespace prjgen::dos
