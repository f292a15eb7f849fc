#include "driver/settings.h"

namespace prjgen {

settings run_settings;

}  // namespace prjgen
