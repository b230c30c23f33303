// UTF-8 <-> UTF-16 at the boundary to the Windows calls. Text that is not valid in its encoding
// is an error naming the value, never silently altered: a path cut short at a bad byte would
// name another file.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// `what` names the value in the error, e.g. "path 'C:\\x'" or "the notice title".
std::wstring to_wide(std::string_view utf8, std::string_view what);
std::string to_utf8(std::wstring_view wide, std::string_view what);

// For texts that are only shown (error descriptions): invalid sequences become U+FFFD.
std::string to_utf8_lossy(std::wstring_view wide);

}  // namespace platform::win32
