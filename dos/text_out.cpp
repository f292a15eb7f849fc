// Buffered DOS text output, the same on every host: the text is translated
// into the buffer and reaches the file in large blocks.
#include "dos/host.h"
#include "dos/text_codec.h"

namespace prjgen::dos {

void flush(text_out& file) {
    if (!file.buffer.empty() && !file.failed && !write_block(file.handle, file.buffer.data(), file.buffer.size()))
        file.failed = true;
    file.buffer.clear();
}

void write(text_out& file, std::string_view text) {
    append_dos_text(file.buffer, text);
    if (file.buffer.size() >= (1u << 16)) flush(file);
}

}  // namespace prjgen::dos
