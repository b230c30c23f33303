# The payload's file names, shared by the payload folder and the bundle (included by both).
# The variant's names come from src/sql_data/variants.h itself: a probe that embeds them is
# compiled (never run, so cross builds work too) and the names are read back from its binary.
# CMake thus keeps no second copy of the variant table. Sets:
#   INSTALLER_PAYLOAD_TOOL_FILES  the five tool files
#   INSTALLER_APP_NAME_SIMPLE     the variant's short name (names <APP_NAME_SIMPLE>-Setup)
#   INSTALLER_APP_FILE            the file name of the variant's application setup program
#   INSTALLER_APP_NAME            the variant's product name (the Windows version information)

set(INSTALLER_PAYLOAD_TOOL_FILES
  sqlite3.exe sqlite3_analyzer.exe sqldiff.exe kelmapi.exe PDFtoPrinter.exe)

function(installer_read_variant_names)
  set(variants_header "${PROJECT_SOURCE_DIR}/src/sql_data/variants.h")
  set(probe_source "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/variant_names_probe.cpp")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${variants_header}" "${probe_source}")

  file(SHA256 "${variants_header}" header_hash)
  file(SHA256 "${probe_source}" probe_hash)
  set(key "${INSTALLER_CLIENT}|${header_hash}|${probe_hash}")
  if(DEFINED CACHE{INSTALLER_VARIANT_NAMES_KEY} AND "$CACHE{INSTALLER_VARIANT_NAMES_KEY}" STREQUAL "${key}")
    return()
  endif()

  set(probe_dir "${CMAKE_BINARY_DIR}/variant_names_probe")
  set(probe_binary "${probe_dir}/variant_names_probe.bin")
  file(REMOVE "${probe_binary}")
  try_compile(probe_compiled "${probe_dir}" "${probe_source}"
    CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${PROJECT_SOURCE_DIR}/src;${INSTALLER_GENERATED_DIR}"
    CXX_STANDARD 20
    CXX_STANDARD_REQUIRED ON
    OUTPUT_VARIABLE probe_log
    COPY_FILE "${probe_binary}")
  if(NOT probe_compiled)
    message(FATAL_ERROR "cannot compile ${probe_source} to read the variant's names:\n${probe_log}")
  endif()
  file(STRINGS "${probe_binary}" marker REGEX "INSTALLER_VARIANT_NAMES:[^:]+:[^:]+:[^:]+:END")
  if(NOT marker MATCHES "INSTALLER_VARIANT_NAMES:([^:]+):([^:]+):([^:]+):END")
    message(FATAL_ERROR "cannot find the variant's names in ${probe_binary}")
  endif()
  set(INSTALLER_APP_NAME_SIMPLE "${CMAKE_MATCH_1}" CACHE INTERNAL "The variant's APP_NAME_SIMPLE")
  set(INSTALLER_APP_FILE "${CMAKE_MATCH_2}" CACHE INTERNAL "The variant's APP_FILE")
  set(INSTALLER_APP_NAME "${CMAKE_MATCH_3}" CACHE INTERNAL "The variant's APP_NAME")
  set(INSTALLER_VARIANT_NAMES_KEY "${key}" CACHE INTERNAL "What the variant's names were read from")
  message(STATUS "Variant names: APP_NAME=${INSTALLER_APP_NAME} APP_NAME_SIMPLE=${INSTALLER_APP_NAME_SIMPLE} APP_FILE=${INSTALLER_APP_FILE}")
endfunction()

installer_read_variant_names()
