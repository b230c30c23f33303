# inih ships pkg-config files rather than a CMake package; this module turns them into the
# imported target inih::inih so that it is found like every other dependency.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(PC_INIH QUIET inih)
endif()

find_path(inih_INCLUDE_DIR NAMES ini.h HINTS ${PC_INIH_INCLUDE_DIRS})
find_library(inih_LIBRARY NAMES inih HINTS ${PC_INIH_LIBRARY_DIRS})

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(inih REQUIRED_VARS inih_LIBRARY inih_INCLUDE_DIR)

if(inih_FOUND AND NOT TARGET inih::inih)
  add_library(inih::inih UNKNOWN IMPORTED)
  set_target_properties(inih::inih PROPERTIES
    IMPORTED_LOCATION "${inih_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${inih_INCLUDE_DIR}")
endif()
mark_as_advanced(inih_INCLUDE_DIR inih_LIBRARY)
