// The makefile: a comment header, the directory macros and one rule per node
// that has dependencies, each with the command that rebuilds it.
#pragma once

#include <string>

#include "convert/convert_settings.h"
#include "convert/node.h"
#include "dos/dos.h"

namespace prjgen {

// Writes the makefile for the target list that begins with the executable
// node first; the response file of every ".exe" rule goes to rsp, named
// rsp_name in the link command. when is the time shown in the header.
void write_makefile(dos::text_out& mk, dos::text_out& rsp, const convert_settings& s, const std::string& project,
                    const std::string& rsp_name, const dos::date_time& when, const node* first);

}  // namespace prjgen
