// The linker response file: the link specification of one executable.
#pragma once

#include "convert/convert_settings.h"
#include "convert/node.h"
#include "dos/dos.h"

namespace prjgen {

// Writes the link instructions for the ".exe" node exe: the start-up object, its
// ".obj" dependencies, the executable and map names, the floating-point,
// maths and run-time libraries of the memory model, and its ".lib"
// dependencies, ending with ";".
void write_response(dos::text_out& rsp, const convert_settings& s, const node& exe);

}  // namespace prjgen
