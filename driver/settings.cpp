/*
 * Builds the conversion defaults and defines the one settings record, which starts out holding
 * them.
 */
#include "driver/settings.h"

namespace prjgen {

convert_settings default_conversion() {
    convert_settings c;
    c.version = version;
    c.makefile_name = "MAKEFILE.MAK";
    c.include_dir = "C:\\TC\\INCLUDE";
    c.lib_dir = "C:\\TC\\LIB";
    c.model = 's';
    return c;
}

settings run_settings;

}  // namespace prjgen
