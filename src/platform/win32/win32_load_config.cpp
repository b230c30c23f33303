// The program's load configuration, for mingw-w64 builds: the linker points the PE header's load
// configuration entry at this object. Its DependentLoadFlags make Windows (10 version 1607 and
// later) look for the libraries that the program's imports import in turn in System32 only,
// before main can restrict the search. Built into the program itself, not into a library, since
// nothing refers to it by name. MSVC's runtime brings a load configuration of its own; there
// the linker option /DEPENDENTLOADFLAG sets the same field.
#include <windows.h>

namespace {

constexpr IMAGE_LOAD_CONFIG_DIRECTORY load_configuration() {
    IMAGE_LOAD_CONFIG_DIRECTORY configuration{};
    configuration.Size = sizeof configuration;
    // mingw-w64's header still calls the DependentLoadFlags field Reserved1.
    configuration.Reserved1 = LOAD_LIBRARY_SEARCH_SYSTEM32;
    return configuration;
}

}  // namespace

extern "C" constinit const IMAGE_LOAD_CONFIG_DIRECTORY _load_config_used = load_configuration();
