// Library search of the POSIX stand-in; see library_search.h. The dynamic loader does not look
// in the program's folder unless told to, and the stand-in opens no library by name.
#include "platform/library_search.h"

namespace platform {

void restrict_library_search() {}

}  // namespace platform
