// The node heap, the same on every host: blocks from the host, handed out
// in pieces and freed together.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "dos/host.h"

namespace prjgen::dos {
namespace {

long remaining = -1;
constexpr std::size_t max_align = alignof(std::max_align_t);

// Blocks double from 64 KB to 256 KB, so that a small project takes little
// memory; after that they hold 4 MB each, which a host may place in huge
// pages (new_heap_block).
constexpr std::size_t first_block = 1 << 16;
constexpr std::size_t small_blocks = 3;
constexpr std::size_t large_block = 1 << 22;

// Starts a new block with room for at least size bytes; false when the host
// allocator fails. Kept out of line: heap_alloc's common case is a few
// additions, which should not pay for this rare path's registers.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
bool grow(heap& h, std::size_t size) {
    std::size_t n = h.blocks.size();
    std::size_t want = std::max(size, n < small_blocks ? first_block << n : large_block);
    void* block = new_heap_block(want);
    if (!block) return false;
    try {
        h.blocks.push_back(block);
    } catch (const std::bad_alloc&) {
        std::free(block);
        return false;
    }
    h.free_space = static_cast<char*>(block);
    h.free_size = want;
    return true;
}

}  // namespace

heap::~heap() { heap_release(*this); }

void* heap_alloc(heap& h, std::size_t size) { return heap_alloc(h, size, max_align); }

void* heap_alloc(heap& h, std::size_t size, std::size_t align) {
    if (remaining == 0) return nullptr;
    // align is a power of two (see dos.h): masks, not divisions, on this hot path.
    size = (size + align - 1) & ~(align - 1);
    std::size_t pad = (0 - reinterpret_cast<std::uintptr_t>(h.free_space)) & (align - 1);
    if (h.free_size < pad || size > h.free_size - pad) {
        if (!grow(h, size)) return nullptr;
        pad = 0;  // blocks are aligned for anything
    }
    if (remaining > 0) --remaining;
    void* p = h.free_space + pad;
    h.free_space += pad + size;
    h.free_size -= pad + size;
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
