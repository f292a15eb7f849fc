// Preloaded into prjgen by write_back_bench.sh to measure it without the
// early write-back: sync_file_range does nothing.
#include <fcntl.h>

extern "C" int sync_file_range(int, off64_t, off64_t, unsigned int) { return 0; }
