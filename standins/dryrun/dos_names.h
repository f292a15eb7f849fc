// The names DOS can hold: what DOS MAKE can find, or make, under a name
// written in a makefile.
#pragma once

#include <string>
#include <string_view>

namespace prjgen::dryrun {

// Why DOS cannot hold name in its 8.3 form, or "" when it can. The name may
// be a path: an optional drive letter and colon, then parts separated by `\`
// or `/`, each of which must be "." or "..", or a name field of 1 to 8
// characters with an optional extension of at most 3 after one dot, none of
// them a space, a control character or one of " * + , . / : ; < = > ? [ \ ] |.
std::string dos_name_fault(std::string_view name);

// True when name begins with a drive letter or at the root: a file the DOS
// machine has elsewhere (the compiler's library folder, say), which the
// folder on this host does not show.
bool outside_the_folder(std::string_view name);

}  // namespace prjgen::dryrun
