# station_add_gtest(NAME name SOURCES ... LIBS ...)
# One GoogleTest executable, registered with ctest suite by suite (`<name>/<suite>`: one
# process per test suite runs its cases in order; a failure's output names the case).
# Every test runs headless and bounded in time.
function(station_add_gtest)
  if(NOT STATION_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_suites.cmake)
  add_custom_command(TARGET ${T_NAME} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${T_NAME}> -D CTEST_FILE=${ctest_file}
            -D TEST_PREFIX=${T_NAME} -P ${PROJECT_SOURCE_DIR}/cmake/gtest_suites.cmake
    BYPRODUCTS ${ctest_file}
    VERBATIM)
  # Until the executable is built, ctest shows one test that fails, naming it.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS [==[${ctest_file}]==])\n"
    "  include([==[${ctest_file}]==])\n"
    "else()\n"
    "  add_test(${T_NAME}_NOT_BUILT ${T_NAME}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# --- Build cost -------------------------------------------------------------------------
# A clean build compiles a few hundred sources, most of them parsing the same Qt, QCoro
# and GoogleTest headers and instantiating the same templates, and links a few dozen
# executables. What keeps it cheap, per kind of target, is decided here in one place once
# every target exists (station_tune_targets(), called last by the top-level
# CMakeLists.txt):
# - Each of our targets compiles as one unity file (STATION_UNITY): the headers are parsed
#   and the coroutine and container templates instantiated once per target rather than
#   once per source, which roughly halves the compile. File-local names therefore differ
#   across one target's sources (test files whose helpers would clash keep their whole
#   body in a namespace named after the file).
# - Everything is compiled with line tables only (-g1): a crash or a failing test still
#   gets a file:line back trace, and the compile and the link carry a quarter of the
#   debug information.
# - Test code (tests/, e2e/, testkit/, bench/ and whatever links GoogleTest) is optimised
#   with -Og, which compiles a third faster than -O2 for the same code; the libraries it
#   tests keep the build type's optimisation. Benchmarks measure the libraries' code.
# - With GCC, the Qt test targets share one precompiled header (REUSE_FROM): each of
#   their units parses GoogleTest, GoogleMock, Qt Core and QCoro before a line of its own.
#   GCC's headers are large (over 100 MB) and loading one costs about two CPU-seconds,
#   so it is only used where the parse it saves is larger: not for the libraries' mostly
#   small units, nor for generated sources (rcc, qmlcachegen), nor for the dozen
#   units of the plain C++ tests (which gain nothing, and where GCC 12 then reports a
#   false -Warray-bounds on std::string's operator+). GCC accepts a header
#   built without a target's extra -D flags as long as the header never reads them, so
#   the Qt host links only Qt Core and QCoro (QtTest, which reads QT_GUI_LIB, stays out).
#   With a compiler launcher (ccache) the headers are off, as ccache caches no
#   precompiled unit without sloppiness settings; -DSTATION_PCH=ON/OFF overrides.
# - Targets that do not link Qt Core run no moc; in those that do, the moc output is
#   compiled inside the unity file (_station_moc_into_unity) rather than as a unit of
#   its own, which parsed the target's headers and Qt's a second time (those units were
#   about 9 % of a clean build's CPU time).
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(_station_pch_default OFF)
else()
  set(_station_pch_default ON)
endif()
set(STATION_TEST_OPTIMIZATION -Og)
option(STATION_UNITY "Compile each of our targets as one unity file" ON)
option(STATION_PCH "Precompiled headers for Qt and GoogleTest (GCC)" ${_station_pch_default})

set(STATION_PCH_STD <functional> <map> <memory> <optional> <string> <vector>)
set(STATION_PCH_QT <QObject> <QString> <QTemporaryDir> <qcoro/qcorotask.h>)
set(STATION_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)

# station_links(<target> <library> <out>): whether <library> is among the usage
# requirements of <target>: its own links and, below them, the public links.
# A state library's own QML module (no plugin: the library's registration function
# registers its types), under kelvane_qml/ in the build tree. Further arguments go to
# qt_add_qml_module (DEPENDENCIES ...). The generated type registrations include the
# library's headers by their file name.
function(station_state_qml_module target uri)
  string(REPLACE "." "/" path "${uri}")
  qt_add_qml_module(${target}
    URI ${uri}
    VERSION 1.0
    NO_PLUGIN
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/kelvane_qml/${path}
    ${ARGN}
  )
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

function(station_links target library out)
  get_target_property(queue ${target} LINK_LIBRARIES)
  set(seen "")
  set(found FALSE)
  while(queue)
    list(POP_FRONT queue t)
    if(t MATCHES "^\\$<" OR t IN_LIST seen OR NOT TARGET ${t})
      continue()  # link-only entries, names of system libraries
    endif()
    list(APPEND seen ${t})
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      set(t ${aliased})
    endif()
    if(t STREQUAL library)
      set(found TRUE)
      break()
    endif()
    get_target_property(next ${t} INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND queue ${next})
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(_station_all_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _station_all_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# One precompiled header host: an object library of one empty source (which CMake needs
# to build the header) whose header the targets of its kind reuse.
function(_station_pch_host name options)
  set(anchor ${CMAKE_BINARY_DIR}/station_pch/${name}.cpp)
  file(CONFIGURE OUTPUT ${anchor} CONTENT "// The precompiled header of ${name}.\n")
  add_library(${name} OBJECT ${anchor})
  target_link_libraries(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  if(options)
    target_compile_options(${name} PRIVATE ${options})
  endif()
endfunction()

# AUTOMOC compiles a target's moc output as a unit of its own (mocs_compilation.cpp),
# which parses the target's headers, and with them Qt Quick's or Qt Gui's, a second
# time. Here it is compiled inside the target's unity file instead: the unit is only
# included (HEADER_FILE_ONLY) by a source of the target's own that the unity file takes
# in last, after every source whose declarations the moc code refers to.
function(_station_moc_into_unity target)
  get_target_property(automoc ${target} AUTOMOC)
  get_target_property(sources ${target} SOURCES)
  if(NOT automoc OR NOT sources)
    return()
  endif()
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(moc_unit ${binary_dir}/${target}_autogen/mocs_compilation.cpp)
  set(includer ${CMAKE_BINARY_DIR}/station_moc/${target}_mocs.cpp)
  file(CONFIGURE OUTPUT ${includer} CONTENT
       "// The moc output of ${target}, compiled in the target's unity file.\n#include \"${moc_unit}\"\n")
  set_source_files_properties(${moc_unit} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${includer})
  set_source_files_properties(${includer} TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOGEN ON)
endfunction()

function(station_tune_targets)
  _station_all_targets(${PROJECT_SOURCE_DIR} targets)
  set(use_pch FALSE)
  if(STATION_PCH AND STATION_BUILD_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(use_pch TRUE)
    _station_pch_host(station_pch_qt_test "-g1;${STATION_TEST_OPTIMIZATION}" Qt6::Core QCoro6::Core GTest::gtest GTest::gmock)
    target_precompile_headers(station_pch_qt_test PRIVATE ${STATION_PCH_STD} ${STATION_PCH_QT}
                              ${STATION_PCH_GTEST})
  endif()

  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" OR t MATCHES "^station_pch_")
      continue()
    endif()
    station_links(${t} Qt6::Core links_qt)
    station_links(${t} GTest::gtest links_gtest)
    get_target_property(dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${dir})
    set(test_code ${links_gtest})
    if(dir MATCHES "(^|/)(tests|e2e|testkit|bench)(/|$)")
      set(test_code TRUE)
    endif()

    if(NOT links_qt)
      set_target_properties(${t} PROPERTIES AUTOMOC OFF)
    endif()
    target_compile_options(${t} PRIVATE -g1)
    if(test_code)
      target_compile_options(${t} PRIVATE ${STATION_TEST_OPTIMIZATION})
    endif()
    get_target_property(unity ${t} UNITY_BUILD)
    if(STATION_UNITY AND NOT unity)
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
      # In a unity file every source is an included file, so GCC would take each test
      # fixture in an anonymous namespace for a header's and warn about its linkage.
      target_compile_options(${t} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
      if(links_qt)
        _station_moc_into_unity(${t})
      endif()
    endif()

    if(NOT use_pch OR NOT (test_code AND links_gtest AND links_qt))
      continue()  # production code, plain C++ tests, benchmarks
    endif()
    # Hand-written sources only: generated ones live in the build tree.
    get_target_property(sources ${t} SOURCES)
    get_target_property(binary_dir ${t} BINARY_DIR)
    set(own_sources FALSE)
    foreach(s IN LISTS sources)
      get_source_file_property(generated ${s} TARGET_DIRECTORY ${t} GENERATED)
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${PROJECT_SOURCE_DIR}/${dir} OUTPUT_VARIABLE path)
      if(s MATCHES "\\.(cpp|cc|cxx)$" AND NOT generated AND NOT path MATCHES "^${CMAKE_BINARY_DIR}/")
        set(own_sources TRUE)
      elseif(s MATCHES "\\.(cpp|cc|cxx)$" AND NOT path MATCHES "/station_moc/")
        set_source_files_properties(${s} TARGET_DIRECTORY ${t} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
    if(NOT own_sources)
      continue()
    endif()
    set_source_files_properties(${binary_dir}/${t}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${t}
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    # CMake adds -Winvalid-pch: a header that GCC refuses for a target's flags is a
    # warning, not a silently slower build.
    target_precompile_headers(${t} REUSE_FROM station_pch_qt_test)
  endforeach()
endfunction()
