# Checks that the engine raises the error numbers of its message table only from the table:
#   cmake -DROOT=<checkout> -P tools/check-messages.cmake
# The table's numbers are those of the rows of src/engine/Messages.cpp ("{Msg::Name, <number>,").
# A literal raise is an error number written where an engine source below src/engine raises it:
# fail(<number>, ...), makeError(<number>, ...), <error>.number = <number>; and a function's error
# text "qbl:<number>:...". Each literal raise of a number the table holds is printed as
# "message table: <file> raises <number> as written ..."; any such raise makes the script fail.

cmake_policy(SET CMP0007 NEW)
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<checkout> -P check-messages.cmake")
endif()
set(table ${ROOT}/src/engine/Messages.cpp)
if(NOT EXISTS ${table})
  message(FATAL_ERROR "message table: ${table} does not exist")
endif()

file(READ ${table} rows)
string(REGEX MATCHALL "{Msg::[A-Za-z0-9_]+, [0-9]+," entries "${rows}")
set(numbers "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^.*, ([0-9]+),$" "\\1" number "${entry}")
  list(APPEND numbers ${number})
endforeach()
list(REMOVE_DUPLICATES numbers)
if(NOT numbers)
  message(FATAL_ERROR "message table: no rows found in ${table}")
endif()

set(space "[ \t\r\n]*")
set(raise_forms "(fail|makeError)\\(${space}[0-9]+${space}," "\\.number${space}=${space}[0-9]+"
                "\"qbl:[0-9]+:")
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/src/engine/*.h ${ROOT}/src/engine/*.cpp)
list(SORT sources)
set(found 0)
foreach(path IN LISTS sources)
  if(path STREQUAL "src/engine/Messages.cpp")
    continue()
  endif()
  file(READ ${ROOT}/${path} text)
  foreach(form IN LISTS raise_forms)
    string(REGEX MATCHALL "${form}" raises "${text}")
    foreach(raise IN LISTS raises)
      string(REGEX MATCH "[0-9]+" number "${raise}")
      list(FIND numbers ${number} in_table)
      if(NOT in_table EQUAL -1)
        string(REGEX REPLACE "[ \t\r\n]+" " " shown "${raise}")
        message("message table: ${path} raises ${number} as written (${shown}), not from the table")
        math(EXPR found "${found} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found GREATER 0)
  message(FATAL_ERROR "message table: ${found} literal raise(s) of numbers the table holds")
endif()
