# The layers table of docs/architecture.md (between the "layers" markers) is
# read once: for every library its folder, kind (model, qt or program) and
# the libraries it may use. Libraries follow it.
set(EFAD_LAYERS_DOC ${PROJECT_SOURCE_DIR}/docs/architecture.md)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${EFAD_LAYERS_DOC})
file(STRINGS ${EFAD_LAYERS_DOC} _efad_lines)
set(_efad_inside OFF)
set(EFAD_LAYER_LIBRARIES)
foreach(_line IN LISTS _efad_lines)
  if(_line MATCHES "<!-- layers: begin -->")
    set(_efad_inside ON)
  elseif(_line MATCHES "<!-- layers: end -->")
    break()
  elseif(_efad_inside AND _line MATCHES "^\\| `")
    string(REPLACE "`" "" _line "${_line}")
    if(NOT _line MATCHES "^\\|([^|]*)\\|([^|]*)\\|([^|]*)\\|([^|]*)\\|$")
      message(FATAL_ERROR "${EFAD_LAYERS_DOC}: a layers row needs four cells: ${_line}")
    endif()
    string(STRIP "${CMAKE_MATCH_1}" _lib)
    string(STRIP "${CMAKE_MATCH_2}" _folder)
    string(STRIP "${CMAKE_MATCH_3}" _kind)
    string(REPLACE "," ";" _uses "${CMAKE_MATCH_4}")
    list(TRANSFORM _uses STRIP)
    list(REMOVE_ITEM _uses "")
    string(REGEX REPLACE "/$" "" _folder "${_folder}")
    list(APPEND EFAD_LAYER_LIBRARIES ${_lib})
    set(EFAD_LAYER_${_lib}_FOLDER ${_folder})
    set(EFAD_LAYER_${_lib}_KIND ${_kind})
    set(EFAD_LAYER_${_lib}_USES ${_uses})
  endif()
endforeach()
if(NOT EFAD_LAYER_LIBRARIES)
  message(FATAL_ERROR "${EFAD_LAYERS_DOC}: no layers table between the markers")
endif()

# The library a file (its path from the source root) belongs to: the row
# of the deepest folder that holds it, directly or in a subfolder. Empty when
# no row holds it.
function(efad_owner relpath out)
  get_filename_component(dir ${relpath} DIRECTORY)
  set(owner "")
  set(depth -1)
  foreach(lib IN LISTS EFAD_LAYER_LIBRARIES)
    set(folder ${EFAD_LAYER_${lib}_FOLDER})
    string(FIND "${dir}/" "${folder}/" at)
    string(LENGTH "${folder}" length)
    if(at EQUAL 0 AND length GREATER depth)
      set(owner ${lib})
      set(depth ${length})
    endif()
  endforeach()
  set(${out} "${owner}" PARENT_SCOPE)
endfunction()

# efad_library(<name> [QT] [DEPS <targets>...])
#   A static library from the files of the calling folder and of its
#   subfolders that belong to <name>'s row of the layers table (a subfolder
#   that is the folder of another row is that library's). Headers are
#   included from the source root: #include "textcore/gbk.h". It links the
#   libraries its row may use (those that exist); DEPS, when given, must be
#   among them and replaces that list. Libraries of kind qt link Qt; QT given
#   for any other kind is refused.
# The headers the window code and the tests include most, parsed once a
# target.
set(EFAD_QT_PRECOMPILED_HEADERS
    <QApplication> <QWidget> <QDialog> <QPainter> <QImage> <QString> <QStringList> <QTimer> <QKeyEvent>
    <QMouseEvent> <QPushButton> <QLabel> <QComboBox> <algorithm> <filesystem> <functional> <memory> <string>
    <string_view> <vector>)

set(EFAD_DOC_PRECOMPILED_HEADERS ${PROJECT_SOURCE_DIR}/document/efad_doc.h)

# The standard headers the model code includes most: what a model file
# spends most of its parsing on.
set(EFAD_STD_PRECOMPILED_HEADERS
    <algorithm> <array> <cstdint> <cstdlib> <cstring> <filesystem> <functional> <map> <memory> <optional> <span>
    <string> <string_view> <system_error> <utility> <vector>)

# Libraries and test programs are unity builds: their files are compiled a
# few together, so that what they share (Qt's and GoogleTest's templates,
# the document's inline code, the project's headers) is compiled once a batch. A
# helper in an anonymous namespace needs a name of its own within its
# library or test program.
option(EFAD_UNITY_BUILD "Compile the libraries and test programs a few files together" OFF)

# The window code's compile options beyond the build type's: the test build
# compiles it without optimisation (it is most of what the build compiles,
# and the tests spend their time in Qt and the model code, not in it).
set(EFAD_WINDOW_COMPILE_OPTIONS "" CACHE STRING "Compile options of the window libraries beyond the build type's")
function(efad_unity target batch)
  if(EFAD_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    # GCC takes a batch's files for headers and warns of every fixture in an
    # anonymous namespace that a test derives from; within one batch that is
    # what the file meant.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# Precompiled headers, one a layer: the libraries and test programs of a
# layer share one, compiled once a build by a target of its own, not once a
# target:
#   model      the model libraries below the document
#   model_doc  the model libraries over the document
#   qt         the window libraries below the document
#   qt_doc     the window libraries over the document
#   test       the test programs of the layers below the document
#   test_doc   the test programs of the layers over the document
# A layer's target takes what its users' compile flags take from the build
# (Qt's definitions and position-independent code, GoogleTest, the
# libraries' fuzzing coverage), so that the header fits them all.
function(efad_layer_pch layer out)
  set(target efad_layer_pch_${layer})
  if(NOT TARGET ${target})
    set(src ${PROJECT_BINARY_DIR}/efad_pch/${layer}.cpp)
    if(NOT EXISTS ${src})
      file(WRITE ${src} "// The precompiled header of the ${layer} layer.\n")
    endif()
    add_library(${target} OBJECT ${src})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    set(headers ${EFAD_STD_PRECOMPILED_HEADERS})
    if(layer MATCHES "^(qt|test)")
      target_link_libraries(${target} PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport)
      list(APPEND headers ${EFAD_QT_PRECOMPILED_HEADERS})
    endif()
    if(layer MATCHES "^test")
      target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock)
      target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
      target_compile_options(${target} PRIVATE ${EFAD_TEST_COMPILE_OPTIONS})
      list(PREPEND headers <gtest/gtest.h> <gmock/gmock.h>)
    else()
      if(EFAD_BUILD_FUZZ AND EFAD_FUZZ_COVERAGE)
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link ${EFAD_FUZZ_COVERAGE_OPTIONS})
      endif()
      if(layer MATCHES "^qt")
        target_compile_options(${target} PRIVATE ${EFAD_WINDOW_COMPILE_OPTIONS})
      endif()
    endif()
    if(layer MATCHES "_doc$")
      list(APPEND headers ${EFAD_DOC_PRECOMPILED_HEADERS})
    endif()
    list(REMOVE_DUPLICATES headers)
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
  set(${out} ${target} PARENT_SCOPE)
endfunction()

function(efad_library name)
  cmake_parse_arguments(ARG "QT" "" "DEPS" ${ARGN})
  if(NOT name IN_LIST EFAD_LAYER_LIBRARIES)
    message(FATAL_ERROR "library ${name} has no row in the layers table of docs/architecture.md")
  endif()
  file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT here STREQUAL EFAD_LAYER_${name}_FOLDER)
    message(FATAL_ERROR "library ${name} belongs in ${EFAD_LAYER_${name}_FOLDER}/, not ${here}/ (docs/architecture.md)")
  endif()
  set(kind ${EFAD_LAYER_${name}_KIND})
  if(ARG_QT AND NOT kind STREQUAL "qt")
    message(FATAL_ERROR "library ${name} is of kind ${kind} in docs/architecture.md: it may not link Qt")
  endif()
  set(deps ${EFAD_LAYER_${name}_USES})
  if(DEFINED ARG_DEPS)
    foreach(dep IN LISTS ARG_DEPS)
      if(NOT dep IN_LIST deps)
        message(FATAL_ERROR "library ${name} may not use ${dep} (docs/architecture.md)")
      endif()
    endforeach()
    set(deps ${ARG_DEPS})
  endif()

  file(GLOB_RECURSE candidates CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(srcs)
  set(hdrs)
  foreach(file IN LISTS candidates)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${file})
    efad_owner(${rel} owner)
    if(owner STREQUAL name)
      if(file MATCHES "\\.cpp$")
        list(APPEND srcs ${file})
      else()
        list(APPEND hdrs ${file})
      endif()
    endif()
  endforeach()
  if(NOT srcs)
    # A library whose first code has not arrived yet.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// This library has no sources yet.\nnamespace {}\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs} ${hdrs})
  efad_unity(${name} 8)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  foreach(dep IN LISTS deps)
    target_link_libraries(${name} PUBLIC $<TARGET_NAME_IF_EXISTS:${dep}>)
  endforeach()
  if(EFAD_BUILD_FUZZ AND EFAD_FUZZ_COVERAGE)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link ${EFAD_FUZZ_COVERAGE_OPTIONS})
  endif()
  # The document's header is half of what a file of the libraries above it
  # costs to compile, parsing Qt's headers most of what a window file does,
  # the standard headers most of what a model file below the document does:
  # they come precompiled, one header a layer.
  set(layer model)
  if(kind STREQUAL "qt")
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport)
    target_compile_options(${name} PRIVATE ${EFAD_WINDOW_COMPILE_OPTIONS})
    set(layer qt)
  endif()
  if(name STREQUAL "document" OR "document" IN_LIST deps)
    set(layer ${layer}_doc)
  endif()
  efad_layer_pch(${layer} pch)
  target_precompile_headers(${name} REUSE_FROM ${pch})
endfunction()

# How many files of a test program are compiled together in a unity build:
# GCC reads a precompiled header of GoogleTest and Qt in seconds, so a test
# program's files go a dozen at a time.
set(EFAD_TEST_UNITY_BATCH 12 CACHE STRING "Files of a test program compiled together in a unity build")

# Test code is compiled without optimisation: it runs once a test, and
# GoogleTest's expansions are most of what an optimiser would work on.
set(EFAD_TEST_COMPILE_OPTIONS -O0)

# efad_test(<name> [NO_UNITY] [ALONE <files>...] [DEPS <targets>...])
#   One GoogleTest executable from every *.cpp in the calling folder and its
#   subfolders (those with a CMakeLists.txt of their own excepted),
#   registered with ctest as four shards of its cases (or a ctest test a
#   case with -DEFAD_TESTS_PER_CASE=ON). Test programs link the Qt platform library
#   and install its picture decoders and launcher before any test runs, as
#   the programs do at start-up. Tests run in the offscreen Qt platform and
#   find their fixtures through EFAD_TEST_DATA (the calling folder). The
#   program is a unity build unless NO_UNITY is given (for a program whose
#   files still repeat one another's helper names); the files named after
#   ALONE (paths from the calling folder) are compiled one at a time in it,
#   for the same reason.
function(efad_test name)
  cmake_parse_arguments(ARG "NO_UNITY" "" "ALONE;DEPS" ${ARGN})
  # The calling folder's files and those of its subfolders but the ones
  # that build programs of their own (a CMakeLists.txt of theirs).
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(srcs)
  foreach(file IN LISTS found)
    get_filename_component(dir ${file} DIRECTORY)
    set(own ON)
    while(NOT dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      if(EXISTS ${dir}/CMakeLists.txt)
        set(own OFF)
        break()
      endif()
      get_filename_component(dir ${dir} DIRECTORY)
    endwhile()
    if(own)
      list(APPEND srcs ${file})
    endif()
  endforeach()
  if(NOT srcs)
    return()
  endif()
  # The sanitizers' defaults and the Qt platform's installation, compiled
  # once and linked into every test program as objects (a static library's
  # member would be left out: nothing calls them by name).
  if(NOT TARGET efad_test_runtime)
    add_library(efad_test_runtime OBJECT ${PROJECT_SOURCE_DIR}/tests/support/sanitizer_defaults.cpp
                                         ${PROJECT_SOURCE_DIR}/tests/support/install_qt_platform.cpp)
    target_link_libraries(efad_test_runtime PRIVATE platform_qt)
    target_include_directories(efad_test_runtime PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(efad_test_runtime PRIVATE ${EFAD_TEST_COMPILE_OPTIONS})
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE efad_test_runtime ${ARG_DEPS} efad_test_support platform_qt GTest::gtest GTest::gmock
                                        GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # GoogleTest's headers are most of what a test file costs to compile; the
  # document's header joins them only where the library under test uses the
  # document (a test of the layers below it sees nothing of the document).
  set(layer test)
  foreach(dep IN LISTS ARG_DEPS)
    if(dep STREQUAL "document" OR "document" IN_LIST EFAD_LAYER_${dep}_USES)
      set(layer test_doc)
      break()
    endif()
  endforeach()
  efad_layer_pch(${layer} pch)
  target_precompile_headers(${name} REUSE_FROM ${pch})
  target_compile_options(${name} PRIVATE ${EFAD_TEST_COMPILE_OPTIONS})
  target_compile_definitions(${name} PRIVATE
    EFAD_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}"
    EFAD_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  if(NOT ARG_NO_UNITY)
    efad_unity(${name} ${EFAD_TEST_UNITY_BATCH})
    foreach(file IN LISTS ARG_ALONE)
      if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
        message(FATAL_ERROR "${name}: ${file}, to be compiled alone, is not in ${CMAKE_CURRENT_SOURCE_DIR}")
      endif()
      set_source_files_properties(${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
  endif()
  if(EFAD_TESTS_PER_CASE)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  else()
    # A few processes a program, each running its share of the cases:
    # starting an instrumented Qt program costs more than most cases, so a
    # process a case would spend the test time on start-ups.
    foreach(shard RANGE 0 3)
      add_test(NAME ${name}.${shard} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${name}.${shard} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=4;GTEST_SHARD_INDEX=${shard}")
    endforeach()
  endif()
endfunction()
