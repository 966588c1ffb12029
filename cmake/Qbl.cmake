# Helpers shared by every folder's CMakeLists.txt.

# Warnings for our own code.
function(qbl_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# qbl_widget_library(LIB OUT): whether LIB is a widget library: Qt's gui, widgets or print support
# module (the layers below the widget line use Qt Core only), or the library of a layer above the
# widget line (not in QBL_WIDGET_FREE_LAYERS).
function(qbl_widget_library lib out)
  set(hit FALSE)
  if(lib MATCHES "^Qt6?::(Gui|Widgets|PrintSupport|OpenGLWidgets)$")
    set(hit TRUE)
  elseif(lib MATCHES "^qbl_(.+)$" AND CMAKE_MATCH_1 IN_LIST QBL_LAYERS AND NOT CMAKE_MATCH_1 IN_LIST QBL_WIDGET_FREE_LAYERS)
    set(hit TRUE)
  endif()
  set(${out} ${hit} PARENT_SCOPE)
endfunction()

# qbl_widgets_include(OUT): Qt's widgets include folder; a header found there (or beside it, in the
# gui and print support folders) is one the layers below the widget line do not include.
function(qbl_widgets_include out)
  get_target_property(dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
  list(FILTER dirs INCLUDE REGEX "/QtWidgets$")
  list(GET dirs 0 dir)
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

# qbl_link_closure(TARGET OUT): every library TARGET links, directly or through the libraries it
# links (their link interfaces, private parts of static libraries included).
function(qbl_link_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
    if(NOT libs)
      continue()
    endif()
    foreach(lib IN LISTS libs)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" lib "${lib}")
      if(lib MATCHES "^\\$<" OR lib IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${lib})
      list(APPEND queue ${lib})
      if(TARGET ${lib})
        get_target_property(alias ${lib} ALIASED_TARGET)
        if(alias AND NOT alias IN_LIST seen)
          list(APPEND seen ${alias})
          list(APPEND queue ${alias})
        endif()
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# qbl_check_widget_line(): no layer below the widget line reaches a widget library through the
# libraries it links; stops the configuration otherwise.
function(qbl_check_widget_line)
  foreach(layer IN LISTS QBL_WIDGET_FREE_LAYERS)
    if(NOT TARGET qbl_${layer})
      continue()
    endif()
    qbl_link_closure(qbl_${layer} libs)
    foreach(lib IN LISTS libs)
      qbl_widget_library(${lib} widget)
      if(widget)
        message(FATAL_ERROR "layer ${layer} reaches ${lib} through its links: ${layer} is below the widget line")
      endif()
    endforeach()
  endforeach()
endfunction()

# qbl_layer(NAME [PUBLIC libs...] [PRIVATE libs...]): the static library of one src/ folder, made
# of every .cpp file in it. PUBLIC: the layers and packages the folder's headers include; PRIVATE:
# those only its sources include. Headers are included by their path below src/ ("util/modRegistry.h").
# Layers point one way: a layer may link only layers listed before it in QBL_LAYERS; linking one
# at or above it stops the configuration (tools/check-layers.cmake checks the includes), and so
# does a layer below the widget line (QBL_WIDGET_FREE_LAYERS) naming a widget library.
# A folder with no sources yet gives an interface target, so that others can already link it.
function(qbl_layer name)
  cmake_parse_arguments(L "" "" "PUBLIC;PRIVATE" ${ARGN})
  string(REGEX REPLACE "^qbl_" "" self ${name})
  list(FIND QBL_LAYERS ${self} self_rank)
  foreach(lib IN LISTS L_PUBLIC L_PRIVATE)
    if(lib MATCHES "^qbl_(.+)$")
      list(FIND QBL_LAYERS ${CMAKE_MATCH_1} rank)
      if(rank EQUAL -1 OR NOT rank LESS self_rank)
        message(FATAL_ERROR "layer ${self} links ${lib}, which is not a layer below it (QBL_LAYERS: ${QBL_LAYERS})")
      endif()
    endif()
    qbl_widget_library(${lib} widget)
    if(self IN_LIST QBL_WIDGET_FREE_LAYERS AND widget)
      message(FATAL_ERROR "layer ${self} links ${lib}: ${self} is below the widget line (QBL_WIDGET_FREE_LAYERS)")
    endif()
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
    qbl_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${L_PUBLIC} ${L_PRIVATE})
  endif()
  set_property(GLOBAL APPEND PROPERTY QBL_ALL_LAYERS ${name})
endfunction()

# All layer libraries, in the order they were added (lowest first).
function(qbl_all_layers out)
  get_property(layers GLOBAL PROPERTY QBL_ALL_LAYERS)
  set(${out} ${layers} PARENT_SCOPE)
endfunction()

# qbl_add_test(NAME SOURCES ... [LIBS ...] [TIMEOUT s]): one GoogleTest program, one CTest entry,
# linked with the given layer libraries (and through them, the layers they stand on).
# Tests link qbl_testsupport, whose main() prepares a fresh HOME/XDG folders, the en_US locale
# and the scripted message boxes; they run on Qt's offscreen platform.
# The timeout only stops a program that hangs: the longest take about a minute on a quiet machine
# under the sanitizers, and a busy one (two shared cores) runs them ten times slower or more.
function(qbl_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 1800)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qbl_testsupport Qt6::Test GTest::gtest GTest::gmock)
  # Tests read fixtures and the demo scripts from the source tree.
  target_compile_definitions(${name} PRIVATE QBL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  qbl_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY QBL_TEST_TARGETS ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# Every test_*.cpp of tests/<layer> becomes its own test program, linked with qbl_<layer>; other
# .cpp files of the folder are shared by them. qbl_folder_tests([LIBS libs...]): the programs also
# link those libraries (fixtures of tests/support that reach above the harness).
function(qbl_folder_tests)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(shared ${all})
  if(tests)
    list(REMOVE_ITEM shared ${tests})
  endif()
  foreach(t IN LISTS tests)
    get_filename_component(n ${t} NAME_WE)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    if(TARGET qbl_${folder})
      set(lib qbl_${folder})
    else()
      qbl_all_layers(lib)
    endif()
    qbl_add_test(${folder}_${n} SOURCES ${t} ${shared} LIBS ${F_LIBS} ${lib})
    target_include_directories(${folder}_${n} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  endforeach()
endfunction()
