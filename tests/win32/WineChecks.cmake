# The checks that run whole programs under Wine, as CTest entries of the cross build: the release
# checks (version information of this build and of the other variant, signing, damage refused),
# libraries planted beside the bundle, and the bundled installer end to end for an ASCII and a
# non-ASCII Windows user and once without a display. Each set of programs runs in a Wine prefix
# of its own with a home folder of its own, both under <build>/wine: a fixture makes the prefix
# (scripts/windows/wine-prefix) before its first entry and removes it after its last. The
# entries take what the build knows (tool files, head revision, planted library names, file
# names) as arguments from here. Run them under a virtual display (scripts/windows/test uses
# xvfb-run), so that message boxes really appear.
# Included last by tests/win32/CMakeLists.txt: the entries defined before it run their programs
# in the prefix "unit".

set(wine_scripts "${PROJECT_SOURCE_DIR}/scripts/windows")
set(wine_root "${CMAKE_BINARY_DIR}/wine")
set(wine_bin "$<TARGET_FILE_DIR:installer>")
set(wine_setup_bundle "${wine_bin}/${INSTALLER_APP_NAME_SIMPLE}-Setup${CMAKE_EXECUTABLE_SUFFIX}")

# The user who runs the tests, whose name Wine gives the profile of a prefix made by default.
execute_process(COMMAND id -un OUTPUT_VARIABLE wine_own_user OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE id_status)
if(NOT id_status EQUAL 0 OR wine_own_user STREQUAL "")
  message(FATAL_ERROR
    "cannot tell the user name for the Wine prefixes: 'id -un' ended with '${id_status}'")
endif()

# The head revision as the migration tool finds it in the scripts that the bundle carries.
add_executable(migration_head migration_head.cpp)
target_link_libraries(migration_head PRIVATE
  installer_migrations installer_platform installer_warnings)
target_link_options(migration_head PRIVATE -municode)
file(GLOB_RECURSE wine_alembic_files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/alembic/*")
set(wine_head_revision_file "${CMAKE_CURRENT_BINARY_DIR}/head-revision.txt")
add_custom_command(OUTPUT "${wine_head_revision_file}"
  COMMAND migration_head "${PROJECT_SOURCE_DIR}/alembic" "${wine_head_revision_file}"
  DEPENDS migration_head ${wine_alembic_files}
  COMMENT "Finding the head revision of the migration scripts"
  VERBATIM)
add_custom_target(head_revision ALL DEPENDS "${wine_head_revision_file}")

# Adds the fixture wine_prefix_<name>: the prefix made for <Windows user> before the first entry
# that requires it, its Wine server stopped and the prefix and home folder removed after the last.
function(add_wine_prefix name user)
  add_test(NAME wine_prefix_make_${name}
    COMMAND bash "${wine_scripts}/wine-prefix" make "${wine_root}" "${name}" "${user}")
  add_test(NAME wine_prefix_remove_${name}
    COMMAND bash "${wine_scripts}/wine-prefix" remove "${wine_root}" "${name}")
  set_tests_properties(wine_prefix_make_${name} PROPERTIES
    FIXTURES_SETUP wine_prefix_${name} TIMEOUT 300)
  set_tests_properties(wine_prefix_remove_${name} PROPERTIES
    FIXTURES_CLEANUP wine_prefix_${name} TIMEOUT 120)
  set_property(GLOBAL PROPERTY wine_prefix_user_${name} "${user}")
endfunction()

# The entries run in the prefix <name>, as its Windows user, with its home folder. Wine takes the
# profile from USER at every start, not only when the prefix is made.
function(use_wine_prefix name)
  get_property(user GLOBAL PROPERTY wine_prefix_user_${name})
  set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED wine_prefix_${name})
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT_MODIFICATION
    "WINEPREFIX=set:${wine_root}/prefix-${name}" "HOME=set:${wine_root}/home-${name}"
    "USER=set:${user}" "LOGNAME=set:${user}" "WINEDEBUG=set:-all")
endfunction()

get_property(wine_platform_tests DIRECTORY PROPERTY TESTS)
add_wine_prefix(unit "${wine_own_user}")
add_wine_prefix(e2e-own-user "${wine_own_user}")
# A name that the ANSI code page cannot hold, as Spanish and Polish users have.
add_wine_prefix(e2e-non-ascii-user "José Łukasz")
add_wine_prefix(no-display "${wine_own_user}")
use_wine_prefix(unit ${wine_platform_tests})

set(wine_tool_file_arguments "")
foreach(tool_file IN LISTS INSTALLER_PAYLOAD_TOOL_FILES)
  list(APPEND wine_tool_file_arguments --tool-file "${tool_file}")
endforeach()
set(wine_planted_library_arguments "")
set(wine_planted_library_files "")
foreach(name IN LISTS PLANTED_LIBRARY_NAMES)
  list(APPEND wine_planted_library_arguments --planted-library "${name}")
  list(APPEND wine_planted_library_files "$<TARGET_FILE:planted_${name}>")
endforeach()

# This build's installer and its bundle carry the variant's version information and icon.
add_test(NAME win32_version_info
  COMMAND bash "${wine_scripts}/check-version-info" "${CMAKE_BINARY_DIR}" no
    "$<TARGET_FILE:installer>" "${wine_setup_bundle}")
set_tests_properties(win32_version_info PROPERTIES TIMEOUT 60)

# The variant this build does not make, built in a folder of its own (scripts/windows/test).
set(INSTALLER_OTHER_VARIANT_BUILD "" CACHE PATH
  "Build folder of the other variant's installer, whose version information is checked too")
if(INSTALLER_OTHER_VARIANT_BUILD)
  add_test(NAME win32_version_info_other_variant
    COMMAND bash "${wine_scripts}/check-version-info" "${INSTALLER_OTHER_VARIANT_BUILD}" no
      "${INSTALLER_OTHER_VARIANT_BUILD}/bin/installer${CMAKE_EXECUTABLE_SUFFIX}")
  set_tests_properties(win32_version_info_other_variant PROPERTIES TIMEOUT 60)
endif()

# A copy of the bundle signed with a throwaway certificate, checked and damaged; the signed copy
# stays in work-unit/signed-bin for the end-to-end run of the non-ASCII user.
set(wine_signed_bin "${wine_root}/work-unit/signed-bin")
add_test(NAME win32_release
  COMMAND bash "${wine_scripts}/release-test" "${CMAKE_BINARY_DIR}" "${wine_signed_bin}"
    "${wine_root}/work-unit/release" "$<TARGET_FILE:win32_test_helper>")
set_tests_properties(win32_release PROPERTIES FIXTURES_SETUP signed_bundle TIMEOUT 600)
use_wine_prefix(unit win32_release)

# The planted libraries beside a copy of the bundle, and a probe that shows Wine loads each of
# them from there, or the end-to-end run beside them would prove nothing.
set(wine_planted_bin "${wine_root}/work-unit/planted-bin")
add_test(NAME win32_planted_libraries_load_for_a_probe
  COMMAND bash "${wine_scripts}/planted-libraries-probe" "${wine_planted_bin}"
    "$<TARGET_FILE:planted_dll_probe>" ${wine_planted_library_files}
    -- "${wine_setup_bundle}" "$<TARGET_FILE:win32_test_helper>")
set_tests_properties(win32_planted_libraries_load_for_a_probe PROPERTIES
  FIXTURES_SETUP planted_libraries TIMEOUT 300)
use_wine_prefix(unit win32_planted_libraries_load_for_a_probe)

# The bundled installer end to end, install then upgrade: the machine's own user beside the
# planted libraries, none of which it may load; the non-ASCII user from the signed bundle, as
# workstations get it.
add_test(NAME win32_e2e_own_user_beside_planted_libraries
  COMMAND bash "${wine_scripts}/e2e" --bin "${wine_planted_bin}"
    --work "${wine_root}/work-e2e-own-user" --head-revision-file "${wine_head_revision_file}"
    ${wine_tool_file_arguments} ${wine_planted_library_arguments})
set_tests_properties(win32_e2e_own_user_beside_planted_libraries PROPERTIES
  FIXTURES_REQUIRED planted_libraries TIMEOUT 1500)
use_wine_prefix(e2e-own-user win32_e2e_own_user_beside_planted_libraries)

add_test(NAME win32_e2e_non_ascii_user_signed_bundle
  COMMAND bash "${wine_scripts}/e2e" --bin "${wine_signed_bin}"
    --work "${wine_root}/work-e2e-non-ascii-user" --head-revision-file "${wine_head_revision_file}"
    ${wine_tool_file_arguments})
set_tests_properties(win32_e2e_non_ascii_user_signed_bundle PROPERTIES
  FIXTURES_REQUIRED signed_bundle TIMEOUT 1500)
use_wine_prefix(e2e-non-ascii-user win32_e2e_non_ascii_user_signed_bundle)

# Without a display a reset PIN nobody can see is not kept; on a desktop afterwards it is.
add_test(NAME win32_e2e_without_display
  COMMAND bash "${wine_scripts}/e2e-without-display" "${wine_bin}" "${wine_root}/work-no-display")
set_tests_properties(win32_e2e_without_display PROPERTIES TIMEOUT 1500)
use_wine_prefix(no-display win32_e2e_without_display)
