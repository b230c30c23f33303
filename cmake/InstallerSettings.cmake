# Checks the build settings and writes them into generated headers. Values are emitted as
# hex escapes so that no character of a setting can change the meaning of the C++ source.

function(installer_c_string_literal value out_var)
  string(HEX "${value}" hex)
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
  set(${out_var} "\"${escaped}\"" PARENT_SCOPE)
endfunction()

# An installer built without them stops every run with "Master PIN not found"; a build meant
# for workstations must not get that far.
if(INSTALLER_REQUIRE_DEPLOYMENT_SETTINGS)
  set(installer_missing_settings "")
  foreach(setting IN ITEMS INSTALLER_MASTER_PIN INSTALLER_KDF_SALT)
    if("${${setting}}" STREQUAL "")
      list(APPEND installer_missing_settings "${setting}")
    endif()
  endforeach()
  if(installer_missing_settings)
    list(JOIN installer_missing_settings ", " installer_missing_names)
    message(FATAL_ERROR "Missing deployment settings: ${installer_missing_names}. This build "
      "(INSTALLER_REQUIRE_DEPLOYMENT_SETTINGS=ON) needs the main application's master PIN and "
      "key-derivation salt: set the environment variables INSTALLER_MASTER_PIN and "
      "INSTALLER_KDF_SALT for the release preset, or pass them as -D cache variables.")
  endif()
endif()

if(NOT INSTALLER_MASTER_PIN STREQUAL "" AND NOT INSTALLER_MASTER_PIN MATCHES "^[0-9]+$")
  message(FATAL_ERROR "INSTALLER_MASTER_PIN must be a decimal PIN (digits only)")
endif()
string(LENGTH "${INSTALLER_KDF_SALT}" installer_salt_length)
if(NOT INSTALLER_MASTER_PIN STREQUAL "")
  if(NOT installer_salt_length EQUAL 27 OR NOT INSTALLER_KDF_SALT MATCHES "^[ -~]+$")
    message(FATAL_ERROR "INSTALLER_KDF_SALT must be 27 printable ASCII characters when a master PIN is set")
  endif()
endif()

# The variant's names that the build itself needs: the bundle is <APP_NAME_SIMPLE>-Setup, the
# payload holds the setup program APP_FILE, and the Windows version information shows APP_NAME.
# The code reads them, and the tool files the installer copies, from client_config.h. Exactly
# "QKL" selects the client variant; anything else, empty included, the default one.
if(INSTALLER_CLIENT STREQUAL "QKL")
  set(INSTALLER_APP_NAME "Marvisto" CACHE INTERNAL "The variant's APP_NAME")
  set(INSTALLER_APP_NAME_SIMPLE "Marvisto" CACHE INTERNAL "The variant's APP_NAME_SIMPLE")
  set(INSTALLER_APP_FILE "Marvisto-installer.exe" CACHE INTERNAL "The variant's APP_FILE")
else()
  set(INSTALLER_APP_NAME "Kelmora R4 Scale" CACHE INTERNAL "The variant's APP_NAME")
  set(INSTALLER_APP_NAME_SIMPLE "Kelmora" CACHE INTERNAL "The variant's APP_NAME_SIMPLE")
  set(INSTALLER_APP_FILE "Kelmora-R4-installer.exe" CACHE INTERNAL "The variant's APP_FILE")
endif()
message(STATUS "Variant names: APP_NAME=${INSTALLER_APP_NAME} APP_NAME_SIMPLE=${INSTALLER_APP_NAME_SIMPLE} APP_FILE=${INSTALLER_APP_FILE}")

# The five tool files of the payload: placed beside the installer, bundled, and copied into the
# product's folder.
set(INSTALLER_PAYLOAD_TOOL_FILES
  sqlite3.exe sqlite3_analyzer.exe sqldiff.exe kelmapi.exe PDFtoPrinter.exe)

installer_c_string_literal("${INSTALLER_CLIENT}" INSTALLER_CLIENT_LITERAL)
installer_c_string_literal("${INSTALLER_APP_NAME}" INSTALLER_APP_NAME_LITERAL)
installer_c_string_literal("${INSTALLER_APP_NAME_SIMPLE}" INSTALLER_APP_NAME_SIMPLE_LITERAL)
installer_c_string_literal("${INSTALLER_APP_FILE}" INSTALLER_APP_FILE_LITERAL)
set(installer_tool_file_literals "")
foreach(tool_file IN LISTS INSTALLER_PAYLOAD_TOOL_FILES)
  installer_c_string_literal("${tool_file}" tool_file_literal)
  list(APPEND installer_tool_file_literals "${tool_file_literal}")
endforeach()
list(LENGTH INSTALLER_PAYLOAD_TOOL_FILES INSTALLER_PAYLOAD_TOOL_FILE_COUNT)
list(JOIN installer_tool_file_literals ", " INSTALLER_PAYLOAD_TOOL_FILES_LITERALS)
installer_c_string_literal("${INSTALLER_MASTER_PIN}" INSTALLER_MASTER_PIN_LITERAL)
installer_c_string_literal("${INSTALLER_KDF_SALT}" INSTALLER_KDF_SALT_LITERAL)

set(INSTALLER_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_SOURCE_DIR}/src/client_config.h.in" "${INSTALLER_GENERATED_DIR}/client_config.h" @ONLY)
configure_file("${CMAKE_SOURCE_DIR}/src/deployment_settings.h.in" "${INSTALLER_GENERATED_DIR}/deployment_settings.h" @ONLY)
