// The node heap: alignment, blocks, release and the test-only allocation limit.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dos/dos.h"

namespace prjgen::dos {
namespace {

struct heap_test : ::testing::Test {
    // The limit is set without naming a heap, so it would outlast the test that set it and make
    // allocations fail in later tests.
    void TearDown() override { set_heap_limit(-1); }
};

TEST_F(heap_test, pieces_are_aligned_and_do_not_overlap) {
    heap h;
    std::vector<char*> pieces;
    for (int i = 0; i < 2000; ++i) {  // several blocks
        auto* p = static_cast<char*>(heap_alloc(h, 96));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
        // The fill is the low byte of the index, so neighbouring pieces differ and an overlap
        // shows when all are read back below.
        std::memset(p, i & 0xff, 96);
        pieces.push_back(p);
    }
    auto* big = static_cast<char*>(heap_alloc(h, 200000));  // larger than a block
    ASSERT_NE(big, nullptr);
    std::memset(big, 0xee, 200000);
    // The large piece and a one-byte piece are in place before the read-back, so damage done by
    // either is caught too.
    auto* odd = static_cast<char*>(heap_alloc(h, 1));
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(odd) % alignof(std::max_align_t), 0u);
    *odd = 'x';
    for (int i = 0; i < 2000; ++i)
        for (int k = 0; k < 96; ++k) ASSERT_EQ(pieces[i][k], static_cast<char>(i & 0xff)) << i;
    heap_release(h);
    EXPECT_TRUE(h.blocks.empty());
    // A released heap can be allocated from again.
    EXPECT_NE(heap_alloc(h, 96), nullptr);
}

TEST_F(heap_test, limit_counts_allocations) {
    heap h;
    set_heap_limit(0);
    EXPECT_EQ(heap_alloc(h, 16), nullptr);

    // Setting a limit starts a new count: three allocations succeed although the limit of 0 was
    // already used up, and after them each further one is refused.
    set_heap_limit(3);
    for (int i = 0; i < 3; ++i) EXPECT_NE(heap_alloc(h, 16), nullptr) << i;
    EXPECT_EQ(heap_alloc(h, 16), nullptr);
    EXPECT_EQ(heap_alloc(h, 16), nullptr);

    set_heap_limit(-1);
    for (int i = 0; i < 100; ++i) EXPECT_NE(heap_alloc(h, 16), nullptr);
}

}  // namespace
}  // namespace prjgen::dos
