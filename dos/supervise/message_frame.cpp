// The frame of a message on the keeper's link, the same on both hosts.
#include "dos/supervise/inside.h"

namespace prjgen::dos {

std::string message_frame(char kind, std::string_view data) {
    std::string frame(1, kind);
    const std::uint32_t size = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) frame += static_cast<char>((size >> (8 * i)) & 0xff);
    frame.append(data);
    return frame;
}

bool open_frame(const char (&head)[frame_head_size], char& kind, std::string& data) {
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= static_cast<std::uint32_t>(static_cast<unsigned char>(head[1 + i])) << (8 * i);
    if (size > max_message_size) return false;
    kind = head[0];
    data.assign(size, '\0');
    return true;
}

}  // namespace prjgen::dos
