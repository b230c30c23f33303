# installer_load_libraries_from_system32(<target>): a Windows program that loads no library from
# the folder it was started from (main restricts the search at run time; this is what the build
# does before main runs):
# - the libraries its imports import in turn come from System32 only: the load configuration's
#   DependentLoadFlags (MSVC: /DEPENDENTLOADFLAG; mingw-w64: win32_load_config.cpp, the entry
#   set by set_load_configuration.py where the GNU linker leaves it empty);
# - the build fails when the program imports at start a library outside the KnownDLLs
#   (CheckStartupImports.cmake; needs the toolchain's objdump, left out and said so without one).

function(installer_load_libraries_from_system32 target)
  if(MSVC)
    target_link_options(${target} PRIVATE /DEPENDENTLOADFLAG:0x800)
  else()
    find_program(INSTALLER_PYTHON3 python3 REQUIRED)
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src/platform/win32/win32_load_config.cpp")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${INSTALLER_PYTHON3}" "${PROJECT_SOURCE_DIR}/cmake/set_load_configuration.py"
        "$<TARGET_FILE:${target}>" "${CMAKE_NM}"
      COMMENT "Setting the load configuration of ${target}"
      VERBATIM)
  endif()
  if(NOT CMAKE_OBJDUMP)
    message(STATUS "No objdump: the startup-import check of ${target} is left out")
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DPROGRAM=$<TARGET_FILE:${target}>" "-DOBJDUMP=${CMAKE_OBJDUMP}"
      -P "${PROJECT_SOURCE_DIR}/cmake/CheckStartupImports.cmake"
    COMMENT "Checking the libraries ${target} imports at start"
    VERBATIM)
endfunction()
