# Fails when the Windows program PROGRAM imports at start a library that is not one of the
# KnownDLLs, which Windows always takes from System32. Any other library is looked for in the
# program's own folder first, where a planted copy would run inside the elevated installer; such
# a library has to be loaded at run time from System32 instead (LoadLibraryExW with
# LOAD_LIBRARY_SEARCH_SYSTEM32). API sets (api-ms-*, ext-ms-*) are resolved by the loader
# itself, never searched for. DELAY_LOADED names KnownDLLs that the program must not import at
# start either, because main loads what they load in turn from System32 before their first use.
# Usage: cmake -DPROGRAM=<program.exe> -DOBJDUMP=<objdump> [-DDELAY_LOADED=<a.dll;b.dll>]
#   -P CheckStartupImports.cmake
cmake_minimum_required(VERSION 3.25)

set(known_dlls
  advapi32.dll clbcatq.dll combase.dll comdlg32.dll coml2.dll difxapi.dll gdi32.dll gdiplus.dll
  imagehlp.dll imm32.dll kernel32.dll kernelbase.dll msctf.dll msvcrt.dll normaliz.dll nsi.dll
  ntdll.dll ole32.dll oleaut32.dll psapi.dll rpcrt4.dll sechost.dll setupapi.dll shcore.dll
  shell32.dll shlwapi.dll user32.dll wldap32.dll ws2_32.dll)

execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}"
  OUTPUT_VARIABLE headers ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot read the import table of '${PROGRAM}': ${OBJDUMP} failed (${result}): ${errors}")
endif()

string(REGEX MATCHALL "DLL Name: [^\r\n]+" import_lines "${headers}")
if(NOT import_lines)
  message(FATAL_ERROR "cannot read the import table of '${PROGRAM}': ${OBJDUMP} lists no imported library")
endif()
set(searched_imports "")
foreach(line IN LISTS import_lines)
  string(REGEX REPLACE "^DLL Name: *" "" library "${line}")
  string(STRIP "${library}" library)
  string(TOLOWER "${library}" library_lower)
  if(NOT library_lower IN_LIST known_dlls AND NOT library_lower MATCHES "^(api|ext)-ms-")
    list(APPEND searched_imports "${library}")
  endif()
  if(library_lower IN_LIST DELAY_LOADED)
    list(APPEND early_imports "${library}")
  endif()
endforeach()

if(early_imports)
  list(JOIN early_imports ", " early_list)
  message(FATAL_ERROR "'${PROGRAM}' imports at start libraries that it must load on first use: "
    "${early_list}. Add the functions it calls to their delay-import definitions "
    "(src/platform/win32/<library>_delay.def).")
endif()

if(searched_imports)
  list(JOIN searched_imports ", " searched_list)
  message(FATAL_ERROR "'${PROGRAM}' imports at start libraries that Windows would look for "
    "beside the program first: ${searched_list}. Load them with LoadLibraryExW and "
    "LOAD_LIBRARY_SEARCH_SYSTEM32 instead.")
endif()
