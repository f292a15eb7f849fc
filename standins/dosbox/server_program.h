// The bytes of the job server (server.asm), a DOS .COM program, so that
// MAKE.EXE builds without nasm. A test assembles server.asm where nasm is
// there and checks that the bytes are the same.
#pragma once

#include <string_view>

namespace prjgen::dosbox {

std::string_view server_program();

}  // namespace prjgen::dosbox
