# installer_load_libraries_from_system32(<target>): a Windows program that loads no library from
# the folder it was started from (main restricts the search at run time; this is what the build
# does before main runs):
# - the libraries its imports import in turn come from System32 only: the load configuration's
#   DependentLoadFlags (MSVC: /DEPENDENTLOADFLAG; mingw-w64: win32_load_config.cpp, the entry
#   set by set_load_configuration.py where the GNU linker leaves it empty);
# - user32.dll and shell32.dll are loaded on first use, after main has loaded from System32 the
#   libraries they load in turn (MSVC: /DELAYLOAD; mingw-w64: the delay-import libraries of
#   installer_load_on_first_use);
# - the build fails when the program imports at start a library outside the KnownDLLs, or
#   user32.dll or shell32.dll (CheckStartupImports.cmake; needs the toolchain's objdump, left out
#   and said so without one).

# installer_load_on_first_use(<target> <library>...), mingw-w64: <target> loads each library on
# the first call of one of its functions rather than at start. dlltool writes a delay-import
# library from src/platform/win32/<library>_delay.def, which lists the functions the program
# calls; linked whole, it defines them ahead of the toolchain's import libraries, whatever the
# order of the libraries that call them (the platform layer, OpenSSL). A function missing from
# the list comes from the import library, and the startup-import check names the library then.
function(installer_load_on_first_use target)
  foreach(library IN LISTS ARGN)
    set(delay_library "${CMAKE_BINARY_DIR}/delay-import/lib${library}_delay.a")
    if(NOT TARGET ${library}_delay_import)
      set(definitions "${PROJECT_SOURCE_DIR}/src/platform/win32/${library}_delay.def")
      add_custom_command(OUTPUT "${delay_library}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/delay-import"
        COMMAND "${CMAKE_DLLTOOL}" --input-def "${definitions}" --output-delaylib "${delay_library}"
        DEPENDS "${definitions}"
        COMMENT "Writing the delay-import library of ${library}.dll"
        VERBATIM)
      add_custom_target(${library}_delay_import DEPENDS "${delay_library}")
    endif()
    add_dependencies(${target} ${library}_delay_import)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${delay_library}")
    target_link_options(${target} PRIVATE
      "LINKER:--whole-archive,${delay_library},--no-whole-archive")
  endforeach()
endfunction()

# LOAD_LIBRARY_SEARCH_SYSTEM32: what the DependentLoadFlags say.
set(INSTALLER_DEPENDENT_LOAD_FLAGS 0x800)

function(installer_load_libraries_from_system32 target)
  if(MSVC)
    target_link_options(${target} PRIVATE /DEPENDENTLOADFLAG:${INSTALLER_DEPENDENT_LOAD_FLAGS}
      /DELAYLOAD:user32.dll /DELAYLOAD:shell32.dll)
    target_link_libraries(${target} PRIVATE delayimp)
  else()
    installer_load_on_first_use(${target} user32 shell32)
    # Debian's own Python, for which python3-pefile is installed (scripts/windows/bootstrap); a
    # Python of another installation earlier on the PATH may lack it.
    find_program(INSTALLER_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src/platform/win32/win32_load_config.cpp")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${INSTALLER_DEBIAN_PYTHON3}" "${PROJECT_SOURCE_DIR}/cmake/set_load_configuration.py"
        "$<TARGET_FILE:${target}>" "${CMAKE_NM}" "${INSTALLER_DEPENDENT_LOAD_FLAGS}"
      COMMENT "Setting the load configuration of ${target}"
      VERBATIM)
  endif()
  if(NOT CMAKE_OBJDUMP)
    message(STATUS "No objdump: the startup-import check of ${target} is left out")
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DPROGRAM=$<TARGET_FILE:${target}>" "-DOBJDUMP=${CMAKE_OBJDUMP}"
      "-DDELAY_LOADED=user32.dll;shell32.dll" -P "${PROJECT_SOURCE_DIR}/cmake/CheckStartupImports.cmake"
    COMMENT "Checking the libraries ${target} imports at start"
    VERBATIM)
endfunction()
