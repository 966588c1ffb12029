# Checks that src/README.md names every source file of the program:
#   cmake -DROOT=<checkout> -P tools/check-source-map.cmake
# A source file is a .h, .cpp, .ui or .qrc file anywhere below src/. It is named when a row of the
# README's tables (a line starting with "|") holds its path below src/ in backticks, with or
# without its extension (`datacompare/RecordCompare`, `engine/internal/Catalog.h`). Within a row a
# path also names the folder of the bare names after it, as a folder alone does (`platform/`
# (`RegistryStore`, `MsgBox`) names platform/RegistryStore and platform/MsgBox); a bare name
# before any folder names nothing. So a file is matched by its folder and its name: an unlisted
# src/db/Catalog.cpp is not covered by a row naming engine/Catalog.cpp. Every file named in no row
# is printed as "source map: ..."; any such file makes the script fail.

cmake_policy(SET CMP0007 NEW)
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<checkout> -P check-source-map.cmake")
endif()
set(readme ${ROOT}/src/README.md)
if(NOT EXISTS ${readme})
  message(FATAL_ERROR "source map: ${readme} does not exist")
endif()

# Every backticked path of the table rows, with and without its extension; bare names take the
# folder the row named last.
file(STRINGS ${readme} rows REGEX "^\\|")
set(named "")
foreach(row IN LISTS rows)
  string(REGEX MATCHALL "`[^`]+`" quoted "${row}")
  set(folder "")
  foreach(q IN LISTS quoted)
    string(REGEX REPLACE "^`(.*)`$" "\\1" word "${q}")
    if(word MATCHES "/")
      string(REGEX REPLACE "/[^/]*$" "" folder "${word}")
      set(path "${word}")
    elseif(folder)
      set(path "${folder}/${word}")
    else()
      continue()
    endif()
    string(REGEX REPLACE "\\.[A-Za-z]+$" "" stem "${path}")
    list(APPEND named "${path}" "${stem}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES named)

file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/src/*.ui ${ROOT}/src/*.qrc)
list(SORT sources)
set(missing 0)
foreach(path IN LISTS sources)
  string(REGEX REPLACE "^src/" "" rel "${path}")
  string(REGEX REPLACE "\\.[A-Za-z]+$" "" stem "${rel}")
  list(FIND named "${rel}" by_path)
  list(FIND named "${stem}" by_stem)
  if(by_path EQUAL -1 AND by_stem EQUAL -1)
    message("source map: ${path} is named in no row of src/README.md")
    math(EXPR missing "${missing} + 1")
  endif()
endforeach()
if(missing GREATER 0)
  message(FATAL_ERROR "source map: ${missing} source file(s) missing from src/README.md")
endif()
