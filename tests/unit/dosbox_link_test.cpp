// The frame of a message between a MAKE.EXE and the keeper: its head made
// and read back, and the size a receiver refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dos/supervise/inside.h"

namespace prjgen::dos {
namespace {

// Reads a frame as a receiver does: its head, then the bytes it announces.
bool read_back(const std::string& frame, char& kind, std::string& data) {
    char head[frame_head_size];
    std::memcpy(head, frame.data(), sizeof head);
    if (!open_frame(head, kind, data)) return false;
    if (frame.size() != frame_head_size + data.size()) return false;
    data.assign(frame, frame_head_size, std::string::npos);
    return true;
}

TEST(link, a_message_reads_back_as_it_was_sent) {
    const struct {
        char kind;
        std::string data;
    } rows[] = {
        {'A', ""},
        {'J', "MAKE -f PROJECT.MAK"},
        {'O', std::string(0x80ff, '\xff')},  // size bytes with the high bit set
        {'R', std::string("L\0\r\n\x1a", 5)},
        {'\xc8', std::string(1u << 16, 'x')},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.data.size());
        const std::string frame = message_frame(r.kind, r.data);
        char kind = 0;
        std::string data = "left over";
        ASSERT_TRUE(read_back(frame, kind, data));
        EXPECT_EQ(kind, r.kind);
        EXPECT_EQ(data, r.data);
    }
}

TEST(link, the_head_holds_the_kind_then_the_size_least_significant_byte_first) {
    EXPECT_EQ(message_frame('O', std::string(0x030201, 'x')).substr(0, frame_head_size),
              std::string("O\x01\x02\x03\x00", 5));
    EXPECT_EQ(message_frame('S', ""), std::string("S\0\0\0\0", 5));
}

TEST(link, a_size_over_the_limit_is_refused) {
    const struct {
        const char* head;
        bool taken;
    } rows[] = {
        {"O\x00\x00\x00\x01", true},   // 1 << 24, the limit
        {"O\x01\x00\x00\x01", false},  // one more
        {"O\xff\xff\xff\xff", false},
    };
    for (const auto& r : rows) {
        char head[frame_head_size];
        std::memcpy(head, r.head, sizeof head);
        char kind = 0;
        std::string data;
        EXPECT_EQ(open_frame(head, kind, data), r.taken);
        if (r.taken) {
            EXPECT_EQ(data.size(), max_message_size);
        }
    }
}

}  // namespace
}  // namespace prjgen::dos
