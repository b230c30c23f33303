// Where the program may load libraries from. The elevated installer is usually started from a
// Downloads folder, beside whatever else was saved there; Windows would look for a library in
// the program's own folder (and the working folder) before its system folder, so a library
// planted there would run with administrator rights.
#pragma once

namespace platform {

// Windows: from here on, libraries loaded by name come from System32 only, never from the
// program's folder, the working folder or PATH. Called first in main, before anything can load
// a library; the libraries that Windows' own libraries load by name for a notice are loaded from
// System32 here, so that no later request by name can find a planted copy first (user32.dll and
// shell32.dll, which load some of them, are loaded on first use, after this call). POSIX:
// nothing to do, the stand-in loads no library by name. Throws OsError.
void restrict_library_search();

}  // namespace platform
