# The keyboard scope of the history lists and its commands (included from src/CMakeLists.txt;
# sources relative to src/).
wm_add_library(wm_clipkeyboard
  SOURCES
    preview/clipkeyboardcommand.h preview/clipkeyboardcommand.cpp
    preview/clipkeyboardscope.h preview/clipkeyboardscope.cpp
  PUBLIC_LIBS Qt6::Widgets)
