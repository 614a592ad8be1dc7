# Shared settings for every Wrenmantle target.

set(WM_SOURCE_ROOT "${PROJECT_SOURCE_DIR}/src")


# A target none of whose sources, nor the headers beside them, declares a meta-object gets no moc
# step at all (most test programs): the step cost each of them a run of CMake's code generator and
# the compilation of an empty source. The scan looks where moc would look, once every folder has
# added its sources (wm_apply_automoc_choices, called at the end of the top-level CMakeLists.txt).
function(wm_automoc_defaults target)
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    set_property(GLOBAL APPEND PROPERTY WM_AUTOMOC_TARGETS ${target})
  endif()
endfunction()

function(wm_declares_meta_object target result)
  set(${result} ON PARENT_SCOPE)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<")
      return()  # a generator expression: keep moc
    endif()
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    get_filename_component(dir "${path}" DIRECTORY)
    get_filename_component(stem "${path}" NAME_WE)
    foreach(file IN ITEMS "${path}" "${dir}/${stem}.h")
      if(EXISTS "${file}" AND NOT IS_DIRECTORY "${file}")
        file(STRINGS "${file}" found REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(found)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set(${result} OFF PARENT_SCOPE)
endfunction()

function(wm_apply_automoc_choices)
  get_property(targets GLOBAL PROPERTY WM_AUTOMOC_TARGETS)
  foreach(target IN LISTS targets)
    wm_declares_meta_object(${target} declares)
    if(NOT declares)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
endfunction()

function(wm_target_defaults target)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS
                                               QT_USE_QSTRINGBUILDER)
  # -pthread everywhere (libsecret's flags bring it to some targets): the shared precompiled
  # header is only valid where _REENTRANT is defined alike.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -pthread)
  if(WM_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  wm_automoc_defaults(${target})
  # moc's output for the target: for most targets it is empty (no QObject in their headers), and
  # loading the precompiled header would cost an empty source several seconds.
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp"
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  if(WM_UNITY_BUILD)
    # In a unity batch every source but the batch file counts as a header to GCC, which then
    # warns about each class (coroutine frames included) holding a type from an anonymous
    # namespace.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  target_include_directories(${target} PUBLIC "${WM_SOURCE_ROOT}")
  # Test programs take the test header (GoogleTest on top of the shared one), everything else the
  # shared header.
  if(ARGV1 STREQUAL "TEST_PCH")
    target_precompile_headers(${target} REUSE_FROM wm_test_pch)
    add_dependencies(${target} wm_test_pch_checksum)
    wm_program_optimisation(${target} ${WM_TEST_OPTIMISATION})
  else()
    target_precompile_headers(${target} REUSE_FROM wm_pch)
    add_dependencies(${target} wm_pch_checksum)
  endif()
endfunction()

# One precompiled header of Qt Core and the standard library, built once and shared by every
# target: the Core headers do not depend on which other Qt modules a target links, and one
# header instead of one per target keeps clean builds on small CI machines short.
set(WM_PCH_HEADERS
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument>
  <QJsonObject> <QJsonValue> <QList> <QMap> <QObject> <QPointer> <QSet> <QString>
  <QStringList> <QTimer> <QUrl> <QUuid> <QVariant>
  <memory> <optional> <functional> <string> <vector>)

add_library(wm_pch STATIC "${PROJECT_SOURCE_DIR}/cmake/pch.cpp")
target_compile_definitions(wm_pch PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
target_compile_options(wm_pch PRIVATE -Wall -Wextra -Wno-unused-parameter -pthread)
target_link_libraries(wm_pch PRIVATE Qt6::Core)
target_precompile_headers(wm_pch PRIVATE ${WM_PCH_HEADERS})
set_target_properties(wm_pch PROPERTIES AUTOMOC OFF)

# The compiler cache reads "<header>.sum" instead of the whole precompiled header when it is
# told to (CCACHE_PCH_EXTSUM, scripts/ccache-settings.sh): the headers are over 140 MB, and
# reading one for every object took a large share of a clean build's system time. The checksum is
# written after the header is built and before any object that uses it is compiled.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(wm_pch_suffix .gch)
else()
  set(wm_pch_suffix .pch)
endif()
function(wm_pch_checksum pch_target)
  set(header "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${pch_target}.dir/cmake_pch.hxx${wm_pch_suffix}")
  add_custom_command(OUTPUT "${header}.sum"
    COMMAND "${CMAKE_COMMAND}" -DINPUT=${header} -DOUTPUT=${header}.sum
            -P "${PROJECT_SOURCE_DIR}/cmake/write-checksum.cmake"
    DEPENDS "${header}" VERBATIM)
  add_custom_target(${pch_target}_checksum DEPENDS "${header}.sum")
  add_dependencies(${pch_target}_checksum ${pch_target})
endfunction()
wm_pch_checksum(wm_pch)

# The same for the test programs, with GoogleTest, which nearly every test source includes.
if(WM_BUILD_TESTS)
  find_package(GTest REQUIRED)
  add_library(wm_test_pch STATIC "${PROJECT_SOURCE_DIR}/cmake/pch.cpp")
  target_compile_definitions(wm_test_pch PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
  target_compile_options(wm_test_pch PRIVATE -Wall -Wextra -Wno-unused-parameter -pthread)
  target_link_libraries(wm_test_pch PRIVATE Qt6::Core GTest::gtest)
  target_precompile_headers(wm_test_pch PRIVATE ${WM_PCH_HEADERS} <gtest/gtest.h>)
  set_target_properties(wm_test_pch PROPERTIES AUTOMOC OFF)
  wm_pch_checksum(wm_test_pch)
endif()

# CI builds compile the test programs' own sources without optimisation and the benchmark
# programs' at -O1: each takes a good part less time than -O2, while the libraries they check or
# measure keep the optimisation they ship with (CI only checks that the benchmarks build; measure
# in a build without CI=true). The test header is built like the tests, so that it stays valid for
# them: every target that takes it gets the tests' level (wm_target_defaults).
set(WM_TEST_OPTIMISATION 0)
set(WM_BENCH_OPTIMISATION 1)
function(wm_program_optimisation target level)
  if(WM_CI_BUILD)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O${level}>)
  endif()
endfunction()
if(WM_BUILD_TESTS)
  wm_program_optimisation(wm_test_pch ${WM_TEST_OPTIMISATION})
endif()

# wm_add_library(NAME SOURCES ... PUBLIC_LIBS ... PRIVATE_LIBS ...)
function(wm_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  wm_target_defaults(${name})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# wm_add_test(NAME SOURCES ... LIBS ...): one GoogleTest program, registered with CTest.
function(wm_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  wm_target_defaults(${name} TEST_PCH)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} wm_testsupport GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;WM_BUILD_DIR=${PROJECT_BINARY_DIR};WM_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT 300)
endfunction()

# wm_add_bench(NAME SOURCES ... LIBS ...)
function(wm_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  wm_target_defaults(${name})
  wm_program_optimisation(${name} ${WM_BENCH_OPTIMISATION})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# Sources that do not combine with others in a unity batch (file-local names that another source
# of the same target also defines) are compiled on their own. Paths relative to the top folder;
# called once at the end of the top-level CMakeLists.txt, when every folder is known.
set(WM_UNITY_EXCLUDED
  src/cache/cachefilediskremoval.cpp
  src/core/clipboardwriter.cpp
  src/preview/clipexternalopenstore.cpp
  src/screenshots/screenshotrenderer.cpp
  src/settings/appvisualtheme.cpp
  src/settings/ui/brandpickerviews.cpp
  src/sharing/sharingmodel_removal.cpp
  # Its main() must stay an object of its own in the archive, so that programs with a main() of
  # their own (the benchmarks) do not pull it in with the helpers batched beside it.
  tests/support/testmain.cpp
  # It asks Qt's header for a call that only a definition made before the header's first
  # inclusion in the object declares.
  tests/support/pixmapcacheusage.cpp
)

function(wm_apply_unity_exclusions)
  if(NOT WM_UNITY_BUILD)
    return()
  endif()
  set(dirs "${PROJECT_SOURCE_DIR}")
  set(all_dirs)
  while(dirs)
    list(POP_FRONT dirs dir)
    list(APPEND all_dirs "${dir}")
    get_property(sub DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${sub})
  endwhile()
  set(files)
  foreach(file IN LISTS WM_UNITY_EXCLUDED)
    list(APPEND files "${PROJECT_SOURCE_DIR}/${file}")
  endforeach()
  set_source_files_properties(${files} DIRECTORY ${all_dirs}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
