# Helpers shared by every folder's CMakeLists.txt.

# Warnings for our own code.
function(qbl_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# qbl_add_library(NAME SOURCES ... LIBS ...): a static library of one src/ folder.
# Its folder is the include root, so headers are included as "modRegistry.h".
function(qbl_add_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_LIBS})
  qbl_warnings(${name})
endfunction()

# qbl_add_test(NAME SOURCES ... LIBS ... [TIMEOUT s]): one GoogleTest program, one CTest entry.
# Tests link qbl_testsupport, whose main() prepares a fresh HOME/XDG folders, the en_US locale
# and the scripted message boxes and dialogs; they run on Qt's offscreen platform.
function(qbl_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qbl_testsupport GTest::gtest GTest::gmock)
  qbl_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;ASAN_OPTIONS=detect_leaks=0:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()
