/*
 * Opens the named file through the dos layer and reads it whole, turning a failure of either step
 * into a reason that carries the name.
 */
#include "standins/dryrun/makefile_file.h"

#include "dos/dos.h"

namespace prjgen::dryrun {

bool read_makefile(const std::string& name, std::string& text, std::string& error) {
    dos::text_in file;
    if (!dos::open_read(file, name)) {
        error = "cannot open makefile " + name;
        return false;
    }
    if (!dos::read_all(file, text)) {
        error = "cannot read makefile " + name;
        return false;
    }
    return true;
}

}  // namespace prjgen::dryrun
