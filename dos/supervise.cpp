// The calls for supervising a program that are the same on every host.
#include <cstdio>

#include "dos/dos.h"

namespace prjgen::dos {

void flush_out() { std::fflush(stdout); }

}  // namespace prjgen::dos
