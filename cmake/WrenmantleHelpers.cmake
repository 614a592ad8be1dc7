# Shared settings for every Wrenmantle target.

set(WM_SOURCE_ROOT "${PROJECT_SOURCE_DIR}/src")


function(wm_target_defaults target)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS
                                               QT_USE_QSTRINGBUILDER)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(WM_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC "${WM_SOURCE_ROOT}")
  target_precompile_headers(${target} PRIVATE ${WM_PCH_HEADERS})
endfunction()

# Precompiled Qt Core headers (one per target; the Qt modules differ between targets) keep
# clean builds on small CI machines short.
set(WM_PCH_HEADERS
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument>
  <QJsonObject> <QJsonValue> <QList> <QMap> <QObject> <QPointer> <QSet> <QString>
  <QStringList> <QTimer> <QUrl> <QUuid> <QVariant>
  <memory> <optional> <functional> <string> <vector>)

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
