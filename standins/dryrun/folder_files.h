// The files of the current folder that a makefile's names pick.
#pragma once

#include "standins/dryrun/build_order.h"
#include "standins/dryrun/makefile_model.h"

namespace prjgen::dryrun {

// The times of the files the targets and dependencies of model pick, each
// name looked up the DOS way. A name outside the folder (outside_the_folder)
// is taken as a file older than any other, since the dry run cannot see it.
file_times look_up_files(const makefile_model& model);

}  // namespace prjgen::dryrun
