# libarchive built as a static library for mingw-w64 (scripts/windows/build-deps): CMake's own
# module, plus what the static archive needs from its users: the gzip library it calls and the
# define that stops archive.h from declaring its functions as DLL imports.
include("${CMAKE_ROOT}/Modules/FindLibArchive.cmake")

if(LibArchive_FOUND AND TARGET LibArchive::LibArchive)
  find_package(ZLIB REQUIRED)
  set_property(TARGET LibArchive::LibArchive APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
  set_property(TARGET LibArchive::LibArchive APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS LIBARCHIVE_STATIC)
endif()
