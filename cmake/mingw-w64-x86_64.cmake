# Cross-builds the installer for 64-bit Windows with Debian's mingw-w64 (posix threads variant).
# Programs are linked fully static, so they run on Windows and under Wine without extra DLLs.
# Dependencies come from the prefix that scripts/windows/build-deps fills; set
# INSTALLER_WINDOWS_DEPS (cache or environment) when it lives elsewhere than the default.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(INSTALLER_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${INSTALLER_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${INSTALLER_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${INSTALLER_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${INSTALLER_MINGW_TRIPLE}-ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${INSTALLER_MINGW_TRIPLE}-ranlib CACHE FILEPATH "Archive indexer")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

if(NOT INSTALLER_WINDOWS_DEPS)
  if(DEFINED ENV{INSTALLER_WINDOWS_DEPS} AND NOT "$ENV{INSTALLER_WINDOWS_DEPS}" STREQUAL "")
    set(INSTALLER_WINDOWS_DEPS "$ENV{INSTALLER_WINDOWS_DEPS}")
  else()
    set(INSTALLER_WINDOWS_DEPS "$ENV{HOME}/.cache/kelmora-installer/windows-deps")
  endif()
endif()
set(INSTALLER_WINDOWS_DEPS "${INSTALLER_WINDOWS_DEPS}" CACHE PATH
  "Cache folder of scripts/windows/build-deps (its prefix/ holds the Windows libraries)")
set(INSTALLER_WINDOWS_DEPS_PREFIX "${INSTALLER_WINDOWS_DEPS}/prefix")

# Libraries, headers and CMake packages only from the Windows prefix and the mingw sysroot;
# programs (pkg-config, wine) from the build machine.
set(CMAKE_FIND_ROOT_PATH "${INSTALLER_WINDOWS_DEPS_PREFIX}" /usr/${INSTALLER_MINGW_TRIPLE})
set(CMAKE_PREFIX_PATH "/")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${INSTALLER_WINDOWS_DEPS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Static OpenSSL brings its Windows system libraries along; cmake/mingw wraps the modules that
# would otherwise miss what a static library needs.
set(OPENSSL_USE_STATIC_LIBS TRUE)
list(PREPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}/mingw")

# Test programs run under Wine (scripts/windows/wine-run picks the prefix and hides Wine's noise).
get_filename_component(INSTALLER_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${INSTALLER_SOURCE_ROOT}/scripts/windows/wine-run")
