// What each host file provides to the host-independent files of dos/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos/dos.h"

namespace prjgen::dos {

// Writes n bytes to an open file handle in full; false on any failure.
bool write_block(std::intptr_t handle, const char* p, std::size_t n);

// The local date and time of the host.
date_time local_time();

// Writes what a text_out has buffered (a failure is noted in the file).
void flush(text_out& file);

}  // namespace prjgen::dos
