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

installer_c_string_literal("${INSTALLER_CLIENT}" INSTALLER_CLIENT_LITERAL)
installer_c_string_literal("${INSTALLER_MASTER_PIN}" INSTALLER_MASTER_PIN_LITERAL)
installer_c_string_literal("${INSTALLER_KDF_SALT}" INSTALLER_KDF_SALT_LITERAL)

set(INSTALLER_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_SOURCE_DIR}/src/client_config.h.in" "${INSTALLER_GENERATED_DIR}/client_config.h" @ONLY)
configure_file("${CMAKE_SOURCE_DIR}/src/deployment_settings.h.in" "${INSTALLER_GENERATED_DIR}/deployment_settings.h" @ONLY)
