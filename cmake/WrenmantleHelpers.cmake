# Shared settings for every Wrenmantle target.

set(WM_SOURCE_ROOT "${PROJECT_SOURCE_DIR}/src")


function(wm_target_defaults target)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS
                                               QT_USE_QSTRINGBUILDER)
  # -pthread everywhere (libsecret's flags bring it to some targets): the shared precompiled
  # header is only valid where _REENTRANT is defined alike.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -pthread)
  if(WM_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC "${WM_SOURCE_ROOT}")
  target_precompile_headers(${target} REUSE_FROM wm_pch)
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
  wm_target_defaults(${name})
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
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
