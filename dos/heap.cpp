#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "dos/dos.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace prjgen::dos {
namespace {

long remaining = -1;
constexpr std::size_t max_align = alignof(std::max_align_t);

// Blocks double from 64 KB to 256 KB, so that a small project takes little
// memory; after that they hold 4 MB each, in huge pages (below).
constexpr std::size_t first_block = 1 << 16;
constexpr std::size_t small_blocks = 3;
constexpr std::size_t large_block = 1 << 22;

// A block of whole 2 MB pages is placed on a 2 MB boundary and offered to the
// kernel for huge pages: a large project then takes one page fault per 2 MB
// instead of one per 4 KB, and on some hosts those faults cost more than all
// the rest of the conversion.
constexpr std::size_t huge_page = 1 << 21;

void* new_block(std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (size % huge_page == 0) {
        void* block = std::aligned_alloc(huge_page, size);
        if (block) madvise(block, size, MADV_HUGEPAGE);  // only a hint: failure changes nothing
        return block;
    }
#endif
    return std::malloc(size);
}

// Starts a new block with room for at least size bytes; false when the host
// allocator fails. Kept out of line: heap_alloc's common case is a few
// additions, which should not pay for this rare path's registers.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
bool grow(heap& h, std::size_t size) {
    std::size_t n = h.blocks.size();
    std::size_t want = std::max(size, n < small_blocks ? first_block << n : large_block);
    void* block = new_block(want);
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
