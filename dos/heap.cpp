#include <algorithm>
#include <cstdlib>
#include <new>

#include "dos/dos.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace prjgen::dos {
namespace {

long remaining = -1;
constexpr std::size_t align = alignof(std::max_align_t);

// Blocks double from 64 KB up to 4 MB, so that a small project takes little
// memory and a large one few blocks.
constexpr std::size_t first_block = 1 << 16;
constexpr std::size_t largest_block = 1 << 22;

// A block of this size or more is placed on a boundary of it and offered to
// the kernel for huge pages: a large project then takes one page fault per
// 2 MB instead of one per 4 KB, which otherwise costs more than the whole
// conversion.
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

}  // namespace

heap::~heap() { heap_release(*this); }

void* heap_alloc(heap& h, std::size_t size) {
    if (remaining == 0) return nullptr;
    size = (size + align - 1) / align * align;
    if (size > h.free_size) {
        std::size_t grown = first_block << std::min<std::size_t>(h.blocks.size(), 6);
        std::size_t want = std::max(size, std::min(grown, largest_block));
        void* block = new_block(want);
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
