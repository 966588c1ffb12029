# Checks that the engine raises the error numbers of its message table only from the table:
#   cmake -DROOT=<checkout> -P tools/check-messages.cmake
# The table's numbers are those of the rows of src/engine/Messages.cpp ("{Msg::Name, <number>,").
# A raise is where an engine source below src/engine gives an error its number: the first argument
# of fail(...) or makeError(...), what <error>.number is set to, and a function's error text
# "qbl:<number>:...". A literal raise of a number the table holds fails the check, written out
#  - as the number itself: fail(208, ...), err.number = 8115, "qbl:8115:...";
#  - as a choice between numbers: fail(v9 ? 1038 : 8155, ...), err.number = date ? 242 : 241;
#  - through a local variable of the file: "const int number = 8155;" (or a choice) and
#    fail(number, ...);
#  - through a field of a struct: fail(r.code, ...) (or err.number = r.code) with the field set
#    to the number anywhere in the engine, "r.code = 8155;" or a brace initialiser of a struct
#    that declares the field, "Refusal r{true, 8155, ...}", "err = {true, 8155, ...}" for a
#    variable declared of that struct, or a row of an array of them.
# What a number is computed from at run time (a function's result, a variable of another file) is
# beyond the check, and so are comments. Each literal raise is printed as "message table: <file>
# raises <number> ..."; any makes the script fail.

cmake_policy(VERSION 3.25)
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
set(name "[A-Za-z_][A-Za-z0-9_]*")
# the first argument of a raise, up to its comma (a choice: holding "?")
set(raise_call "(fail|makeError)\\(${space}")
set(choice "[^,;{}\"]*\\?[^,;{}\"]*")
# what an error's number is set to, up to the end of the statement
set(number_set "\\.number${space}=${space}")
set(assigned "[^=;{}\"][^;{}\"]*")

set(found 0)
# report(PATH NUMBER HOW SHOWN): one literal raise, when NUMBER is a number of the table.
function(report path number how shown)
  list(FIND numbers ${number} in_table)
  if(in_table EQUAL -1)
    return()
  endif()
  string(REGEX REPLACE "[ \t\r\n]+" " " shown "${shown}")
  message("message table: ${path} raises ${number} ${how} (${shown}), not from the table")
  math(EXPR n "${found} + 1")
  set(found ${n} PARENT_SCOPE)
endfunction()

# literals_of(EXPR OUT): the numbers EXPR stands for, written out: a number, or each number that
# is a whole branch of a choice ("c ? 1038 : 8155", "a ? 206 : b ? 204 : 205"); nothing else.
function(literals_of expr out)
  string(REGEX REPLACE "[][]" " " expr "${expr}")
  if(expr MATCHES "^${space}([0-9]+)${space}$")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
    return()
  endif()
  set(result "")
  if(expr MATCHES "\\?")
    string(REGEX REPLACE "[?:]" ";" parts "${expr}")
    list(REMOVE_AT parts 0) # the condition
    foreach(part IN LISTS parts)
      if(part MATCHES "^${space}([0-9]+)${space}$")
        list(APPEND result ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# brace_elements(TEXT OUT): the top-level elements of the brace list TEXT opens with "{" (strings,
# characters and nested brackets kept whole), each trimmed, as a list with ";" inside an element
# written as ",".
function(brace_elements text out)
  string(LENGTH "${text}" size)
  set(depth 0)
  set(quote "")
  set(escaped FALSE)
  set(element "")
  set(elements "")
  set(i 1)
  while(i LESS size)
    string(SUBSTRING "${text}" ${i} 1 c)
    math(EXPR i "${i} + 1")
    if(quote)
      string(APPEND element "${c}")
      if(escaped)
        set(escaped FALSE)
      elseif(c STREQUAL "\\")
        set(escaped TRUE)
      elseif(c STREQUAL quote)
        set(quote "")
      endif()
      continue()
    endif()
    if(c STREQUAL "\"" OR c STREQUAL "'")
      set(quote "${c}")
    elseif(c MATCHES "[({]" OR c STREQUAL "[")
      math(EXPR depth "${depth} + 1")
    elseif(c MATCHES "[)}]" OR c STREQUAL "]")
      if(depth EQUAL 0)
        break()
      endif()
      math(EXPR depth "${depth} - 1")
    elseif(c STREQUAL "," AND depth EQUAL 0)
      string(STRIP "${element}" element)
      string(REPLACE ";" "," element "${element}")
      list(APPEND elements "${element}")
      set(element "")
      continue()
    endif()
    string(APPEND element "${c}")
  endwhile()
  string(STRIP "${element}" element)
  if(NOT element STREQUAL "")
    string(REPLACE ";" "," element "${element}")
    list(APPEND elements "${element}")
  endif()
  set(${out} "${elements}" PARENT_SCOPE)
endfunction()

# report_literals(PATH TEXT PATTERN LEAD HOW): for each match of PATTERN in TEXT, the numbers of
# the table written out in what follows its start LEAD (a regular expression), reported with HOW.
function(report_literals path text pattern lead how)
  string(REGEX MATCHALL "${pattern}" hits "${text}")
  foreach(hit IN LISTS hits)
    string(REGEX REPLACE "^${lead}" "" expr "${hit}")
    string(REGEX REPLACE "[)}]${space}$" "" expr "${expr}")
    literals_of("${expr}" literals)
    foreach(number IN LISTS literals)
      report(${path} ${number} "${how}" "${hit}")
    endforeach()
  endforeach()
  set(found ${found} PARENT_SCOPE)
endfunction()

# check_element(PATH LIST STRUCT): reports the number of the table that the brace list LIST (from
# its "{" on) sets STRUCT's raised field to.
function(check_element path list struct)
  brace_elements("${list}" elements)
  list(LENGTH elements count)
  if(count GREATER ${${struct}.at})
    list(GET elements ${${struct}.at} value)
    literals_of("${value}" literals)
    foreach(number IN LISTS literals)
      string(SUBSTRING "${list}" 0 60 shown)
      report(${path} ${number} "through the field ${${struct}.raised} of ${struct}" "${shown}...")
    endforeach()
  endif()
  set(found ${found} PARENT_SCOPE)
endfunction()

# check_initialisers(PATH TEXT PATTERN STRUCT [ROWS]): check_element for the brace list from the
# "{" each match of PATTERN in TEXT ends in, or with ROWS, for each row of that list.
function(check_initialisers path text pattern struct)
  cmake_parse_arguments(ARG "ROWS" "" "" ${ARGN})
  set(rest "${text}")
  while(TRUE)
    string(REGEX MATCH "${pattern}" hit "${rest}")
    if(hit STREQUAL "")
      break()
    endif()
    string(FIND "${rest}" "${hit}" start)
    string(LENGTH "${hit}" length)
    math(EXPR open "${start} + ${length} - 1")
    string(SUBSTRING "${rest}" ${open} 2000 init)
    math(EXPR next "${open} + 1")
    string(SUBSTRING "${rest}" ${next} -1 rest)
    if(NOT ARG_ROWS)
      check_element(${path} "${init}" ${struct})
      continue()
    endif()
    brace_elements("${init}" rows)
    foreach(row IN LISTS rows)
      if(row MATCHES "^{")
        check_element(${path} "${row}" ${struct})
      endif()
    endforeach()
  endwhile()
  set(found ${found} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/src/engine/*.h ${ROOT}/src/engine/*.cpp)
list(SORT sources)
list(REMOVE_ITEM sources "src/engine/Messages.cpp")

# Pass 1: each file's text without comments; the fields whose value is raised as a number; the
# data members of every struct, in order ("<struct>.members" = list).
set(raised_fields "")
set(structs "")
foreach(path IN LISTS sources)
  file(READ ${ROOT}/${path} text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  set(text_${path} "${text}")
  string(REGEX MATCHALL "${raise_call}${name}(\\.|->)${name}${space}," uses "${text}")
  string(REGEX MATCHALL "${number_set}${name}(\\.|->)${name}${space};" sets "${text}")
  foreach(use IN LISTS uses sets)
    if(use MATCHES "(\\.|->)(${name})${space}[,;]?$")
      list(APPEND raised_fields ${CMAKE_MATCH_2})
    endif()
  endforeach()
  set(rest "${text}")
  while(rest MATCHES "struct${space}(${name})${space}{([^{}]*)")
    set(struct ${CMAKE_MATCH_1})
    set(body "${CMAKE_MATCH_2}")
    string(FIND "${rest}" "${CMAKE_MATCH_0}" at)
    math(EXPR at "${at} + 6")
    string(SUBSTRING "${rest}" ${at} -1 rest)
    string(REGEX REPLACE "(public|private|protected)${space}:" "" body "${body}")
    set(members "")
    foreach(statement IN LISTS body) # the body's ";" split it into its statements
      string(REGEX REPLACE "=.*$" "" declarator "${statement}")
      string(STRIP "${declarator}" declarator)
      if(declarator STREQUAL "" OR declarator MATCHES "[()]"
         OR declarator MATCHES "^(static|using|enum|friend|struct|class|typedef)[ \t\r\n]")
        continue()
      endif()
      string(REGEX MATCH "(${name})$" member "${declarator}")
      list(APPEND members ${member})
    endforeach()
    list(APPEND structs ${struct})
    set(${struct}.members "${members}")
  endwhile()
endforeach()
list(REMOVE_DUPLICATES raised_fields)
list(REMOVE_DUPLICATES structs)

# The structs with a raised field, and its place among their members ("<struct>.raised" = field,
# "<struct>.at" = index).
set(raising_structs "")
foreach(struct IN LISTS structs)
  foreach(field IN LISTS raised_fields)
    list(FIND ${struct}.members ${field} at)
    if(NOT at EQUAL -1)
      list(APPEND raising_structs ${struct})
      set(${struct}.raised ${field})
      set(${struct}.at ${at})
    endif()
  endforeach()
endforeach()

# Pass 2: the raises of each file.
foreach(path IN LISTS sources)
  set(text "${text_${path}}")

  # written out: fail(208, ...), err.number = 208, "qbl:208:..."
  string(REGEX MATCHALL "${raise_call}[0-9]+${space},|${number_set}[0-9]+|\"qbl:[0-9]+:" raises "${text}")
  foreach(raise IN LISTS raises)
    string(REGEX MATCH "[0-9]+" number "${raise}")
    report(${path} ${number} "as written" "${raise}")
  endforeach()

  # a choice between numbers: fail(c ? 1038 : 8155, ...), err.number = c ? 242 : 241
  report_literals(${path} "${text}" "${raise_call}${choice}" "${raise_call}" "as written")
  report_literals(${path} "${text}" "${number_set}[^=;{}\"][^;{}\"]*\\?[^;{}\"]*" "${number_set}" "as written")

  # through a local variable: fail(number, ...) with "number = 8155;" in the file
  string(REGEX MATCHALL "${raise_call}${name}${space},|${number_set}${name}${space};" uses "${text}")
  set(variables "")
  foreach(use IN LISTS uses)
    if(use MATCHES "(${name})${space}[,;]?$")
      list(APPEND variables ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES variables)
  foreach(variable IN LISTS variables)
    set(lead "(^|[^.>A-Za-z0-9_])${variable}${space}")
    report_literals(${path} "${text}" "${lead}=${space}${assigned}" "${lead}=" "through the variable ${variable}")
    report_literals(${path} "${text}" "${lead}[({]${space}[0-9]+${space}[)}]" "${lead}[({]"
                    "through the variable ${variable}")
  endforeach()

  # through a field: "r.code = 8155;" (err.number = ... is the first form)
  foreach(field IN LISTS raised_fields)
    if(NOT field STREQUAL "number")
      report_literals(${path} "${text}" "(\\.|->)${field}${space}=${space}${assigned}" "(\\.|->)${field}${space}="
                      "through the field ${field}")
    endif()
  endforeach()

  # through a field set by a brace initialiser: "S r{true, 8155, ...}", "S{...}", "err = {...}"
  # for a variable declared as S, the rows of "S rows[] = {{...}, ...}"
  foreach(struct IN LISTS raising_structs)
    if(NOT text MATCHES "(^|[^A-Za-z0-9_])${struct}[^A-Za-z0-9_]")
      continue()
    endif()
    set(field ${${struct}.raised})
    set(at ${${struct}.at})
    string(REGEX MATCHALL "(^|[^A-Za-z0-9_])${struct}${space}[&*]*${space}${name}" declared "${text}")
    set(variables "")
    foreach(declaration IN LISTS declared)
      string(REGEX MATCH "(${name})$" variable "${declaration}")
      list(APPEND variables ${variable})
    endforeach()
    list(REMOVE_DUPLICATES variables)
    # not the struct's own definition
    string(REGEX REPLACE "struct${space}${struct}${space}{" "struct definition" searched "${text}")
    check_initialisers(${path} "${searched}" "(^|[^A-Za-z0-9_])${struct}${space}(${name}${space})?=?${space}{"
                       ${struct})
    foreach(variable IN LISTS variables)
      check_initialisers(${path} "${searched}" "(^|[^.>A-Za-z0-9_])${variable}${space}=${space}{" ${struct})
    endforeach()
    check_initialisers(${path} "${searched}"
                       "(^|[^A-Za-z0-9_])${struct}${space}${name}${space}\\[[^];]*\\]${space}=${space}{" ${struct} ROWS)
  endforeach()
endforeach()

if(found GREATER 0)
  message(FATAL_ERROR "message table: ${found} literal raise(s) of numbers the table holds")
endif()
