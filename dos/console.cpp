// The console streams, the same on every host: the C runtime's standard
// output and error stream, which on Windows are text streams that end each
// line with a carriage return and a line feed.
#include <cstdio>

#include "dos/dos.h"

namespace prjgen::dos {

void out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// The standard output goes first and the error line is written at once, so
// that the two streams keep their order on a console and in one file or
// pipe. The C runtime of Windows buffers the error stream when it is not a
// console.
void err(std::string_view text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace prjgen::dos
