// The inside of the DOSBox MAKE.EXE's host layer: what its host files
// (supervise_*.cpp, session_*.cpp, message_frame.cpp) provide to each other
// beside the face, supervise.h. Nothing outside dos/supervise/ includes it,
// but its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/host.h"
#include "dos/supervise/supervise.h"

namespace prjgen::dos {

// ---- POSIX host: folders named in the environment (supervise_posix.cpp) ----

// A host folder named in an environment that may have been upper-cased: the
// folder as spelled when it is a directory, else as the DOS matching finds
// it; false when neither is one.
bool resolve_folder(const std::string& folder, std::string& host);

// ---- The private folder and the keeper's link (session_posix.cpp) ----------

// True when no other user can rename folder or a folder above it, or write
// in one of them: each, from the root down, belongs to root or to this user
// and may be written by nobody else unless its sticky bit is set (the check
// OpenSSH makes of a user's files). False with error naming the first folder
// that fails.
bool safe_from_others(const std::string& folder, std::string& error);

// ---- A supervised program (supervise host file) ----------------------------

// Ends the child and what it started, at once, and waits for it.
void end_child(child& c);

// ---- The link: a message's frame (message_frame.cpp) -----------------------

// One message as the link carries it: its kind letter, the size of its
// bytes in 4 bytes, least significant first, and the bytes.
std::string message_frame(char kind, std::string_view data);
// The bytes of a frame's head (its kind letter and size), and the largest
// size a receiver takes.
constexpr std::size_t frame_head_size = 5;
constexpr std::uint32_t max_message_size = 1u << 24;
// Reads a frame's head: its kind, and data sized for the bytes that follow.
// False when the size is over max_message_size (the other end sends
// nonsense).
bool open_frame(const char (&head)[frame_head_size], char& kind, std::string& data);

}  // namespace prjgen::dos
