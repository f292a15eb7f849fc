// The makefile: a comment header, the directory macros and one rule per node
// that has dependencies, each with the command that rebuilds it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "convert/convert_settings.h"
#include "convert/node.h"
#include "dos/dos.h"

namespace prjgen {

// Writes the makefile for the target list that begins with the executable
// node first; the response file of every ".exe" rule goes to rsp, named
// rsp_name in the link command. when is the time shown in the header.
void write_makefile(dos::text_out& mk, dos::text_out& rsp, const convert_settings& s, const std::string& project,
                    const std::string& rsp_name, const dos::date_time& when, const node* first);

// True when text, the start of a makefile as DOS text, is one this tool
// wrote, of any version: its first line is "#" and its second the version
// line of the header. An empty text counts as the tool's. The first
// written_by_size bytes are enough to tell.
bool written_by_prjgen(std::string_view text);
constexpr std::size_t written_by_size = 64;

}  // namespace prjgen
