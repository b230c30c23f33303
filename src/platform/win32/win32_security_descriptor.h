// The security descriptors, as SDDL text, of the temporary folders the Windows platform makes:
// one the current user alone may enter, and one only administrators may write in.
#pragma once

#include <string>

namespace platform::win32 {

// A protected access list that grants the current user, and nobody else, full control of the
// object and of everything created in it. Throws with `context` when the user cannot be told.
std::wstring owner_only_descriptor(const std::string& context);

// Full control for Administrators and SYSTEM only, inherited by everything created in the
// folder, and a High integrity label that forbids writing to any process below it. Programs
// the same user runs without elevation carry the user's SID but neither the Administrators
// group nor High integrity, so they cannot swap an unpacked program before it starts.
inline constexpr wchar_t ADMINISTRATORS_ONLY_DESCRIPTOR[] =
    L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)S:(ML;OICI;NW;;;HI)";

}  // namespace platform::win32
