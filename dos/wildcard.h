// DOS file-name matching, shared by every host.
#pragma once

#include <string_view>

namespace prjgen::dos {

// True when name matches the DOS pattern. Both are split at their last '.'
// into a name field and an extension field; fields compare without regard to
// ASCII case; '?' matches any one character, or nothing at the end of a field;
// '*' matches the rest of its field. A pattern without '.' matches only names
// without an extension. Fields are not cut to 8 and 3 characters.
bool dos_match(std::string_view pattern, std::string_view name);

// True when name could be a DOS file name: not empty, not beginning with '.',
// and free of spaces, control characters and " * + , / : ; < = > ? [ \ ] |.
bool dos_name_ok(std::string_view name);

}  // namespace prjgen::dos
