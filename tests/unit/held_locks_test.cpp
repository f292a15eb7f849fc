// Reading /proc/locks, and telling a wait for a lock that would never end.
#include "dos/held_locks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace prjgen::dos {
namespace {

// Seven lines go in and three locks come out: the POSIX and OFDLCK lines, the garbage and the line
// whose device number is not hexadecimal are dropped without ending the read. The arrow marks a
// waiter.
TEST(held_locks, flock_lines) {
    const std::string text =
        "1: FLOCK  ADVISORY  WRITE 23753 fe:00:10969729 0 EOF\n"
        "1: -> FLOCK  ADVISORY  WRITE 4242 fe:00:10969729 0 EOF\n"
        "2: POSIX  ADVISORY  WRITE 99 08:01:55 0 EOF\n"
        "3: OFDLCK ADVISORY  READ  -1 08:01:56 0 EOF\n"
        "4: FLOCK  ADVISORY  WRITE 0 103:0a:7 0 EOF\n"
        "garbage\n"
        "5: FLOCK  ADVISORY  WRITE 12 zz:00:7 0 EOF";
    std::vector<file_lock> locks = flock_lines(text);
    // Stops here on a wrong count, since the checks below index the first three locks.
    ASSERT_EQ(locks.size(), 3u);
    EXPECT_EQ(locks[0].id, 1u);
    EXPECT_FALSE(locks[0].waiting);
    EXPECT_EQ(locks[0].process, 23753u);
    // The two device numbers are read as hexadecimal and the inode as decimal: fe:00:10969729
    // gives 0xfe, 0 and 10969729.
    EXPECT_TRUE((locks[0].file == locked_file{0xfe, 0, 10969729}));
    EXPECT_TRUE(locks[1].waiting);
    EXPECT_EQ(locks[1].process, 4242u);
    EXPECT_EQ(locks[2].process, 0u);  // not in this reader's namespace
    EXPECT_TRUE((locks[2].file == locked_file{0x103, 0x0a, 7}));
}

// Runs: 10 holds folder X (inode 1) and its MAKE.EXE, 11, started 12; 20
// holds Y (inode 2), its MAKE.EXE 21 started 22.
TEST(held_locks, held_lock_refusal) {
    const locked_file x{8, 1, 1};
    const std::string held = "1: FLOCK  ADVISORY  WRITE 10 08:01:1 0 EOF\n"
                             "2: FLOCK  ADVISORY  WRITE 20 08:01:2 0 EOF\n";
    const std::string twelve_waits_for_y = "2: -> FLOCK  ADVISORY  WRITE 12 08:01:2 0 EOF\n";
    // Ancestors by process, nearest first, for the waiters in the lock texts. 12 leads to 10
    // through 11, so a wait by 12 counts against 10; 30 has just 1 above it. 1 is in all the
    // chains but holds none of the locks, so sharing it refuses nothing.
    const ancestry family = {{12, {11, 10, 1}}, {22, {21, 20, 1}}, {30, {1}}};
    struct row {
        const char* what;
        std::string locks;
        locked_file file;
        // Ancestors of the run that asks, without the run itself: 22 asks with {21, 20, 1}. A
        // named holder may stand at some depth here, as 10 does in {5, 11, 10, 1}.
        std::vector<std::uint64_t> own;
        refusal why;
    } rows[] = {
        {"a run its holder's MAKE.EXE started, in the same folder", held, x, {11, 10, 1}, refusal::started_by_holder},
        {"the same, started through a script", held, x, {5, 11, 10, 1}, refusal::started_by_holder},
        {"another run, not started by the holder, waits", held, x, {30, 1}, refusal::none},
        {"a free folder", "", x, {11, 10, 1}, refusal::none},
        {"crossed: 22 would wait for X while 12, under X's holder, waits for Y, held by 22's ancestor",
         held + twelve_waits_for_y, x, {21, 20, 1}, refusal::holder_waits_for_ours},
        {"the holder itself waits for a lock one of ours holds",
         held + "2: -> FLOCK  ADVISORY  WRITE 10 08:01:2 0 EOF\n", x, {21, 20, 1}, refusal::holder_waits_for_ours},
        {"a waiter for Y that does not descend from X's holder", held + "2: -> FLOCK  ADVISORY  WRITE 30 08:01:2 0 EOF\n",
         x, {21, 20, 1}, refusal::none},
        {"12 waits for Y, but Y's holder is none of ours", held + twelve_waits_for_y, x, {30, 1}, refusal::none},
        {"a holder /proc/locks cannot name", "1: FLOCK  ADVISORY  WRITE 0 08:01:1 0 EOF\n", x, {0, 1}, refusal::none},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(held_lock_refusal(flock_lines(r.locks), r.file, r.own, family), r.why);
    }
}

}  // namespace
}  // namespace prjgen::dos
