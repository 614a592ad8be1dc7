#!/usr/bin/env python3
"""The include check on a small tree of its own: the sound tree passes, and each fault alone
makes the check fail with a line that names the file, the line and both libraries.

Usage: test_check_includes.py CHECKER
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

checker = sys.argv.pop(1) if len(sys.argv) > 1 and not sys.argv[1].startswith("-") else str(
    pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-includes.py")

HELPERS = """\
function(wm_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()
function(wm_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} f_support)
endfunction()
"""

LAYERS = """\
# Layers

```layers
app:      f_app
screens:  f_screen
services: f_store f_side
core:     f_core
```
"""

# Four layers, one library each (two in services); the screen reaches core through the store's
# public link; the program links the shell, which links the screen privately; the test links the
# store and, through the helper, the test support library.
SOUND = {
    "cmake/helpers.cmake": HELPERS,
    "docs/architecture.md": LAYERS,
    "src/core/CMakeLists.txt": "wm_add_library(f_core SOURCES value.h value.cpp)\n",
    "src/core/value.h": "#pragma once\n#include <QString>\n",
    "src/core/value.cpp": '#include "value.h"\n',
    "src/store/CMakeLists.txt":
        "wm_add_library(f_store\n  SOURCES store.h store.cpp\n  PUBLIC_LIBS f_core)\n",
    "src/store/store.h": '#pragma once\n#include "core/value.h"\n',
    "src/store/store.cpp": '#include "store/store.h"\n',
    "src/side/CMakeLists.txt":
        "wm_add_library(f_side SOURCES side.h side.cpp PRIVATE_LIBS f_core)\n",
    "src/side/side.h": "#pragma once\n",
    "src/side/side.cpp": '#include "side/side.h"\n#include "core/value.h"\n',
    "src/screen/CMakeLists.txt":
        "wm_add_library(f_screen SOURCES view.h view.cpp PUBLIC_LIBS f_store)\n",
    "src/screen/view.h": '#pragma once\n#include "store/store.h"\n',
    "src/screen/view.cpp": '#include "screen/view.h"\n#include "core/value.h"\n',
    "src/app/CMakeLists.txt":
        "wm_add_library(f_app SOURCES shell.h shell.cpp PRIVATE_LIBS f_screen)\n"
        "add_executable(f_prog main.cpp)\n"
        "target_link_libraries(f_prog PRIVATE f_app)\n",
    "src/app/shell.h": "#pragma once\n",
    "src/app/shell.cpp": '#include "app/shell.h"\n#include "screen/view.h"\n',
    "src/app/main.cpp": '#include "app/shell.h"\n',
    "tests/support/CMakeLists.txt": "add_library(f_support STATIC support.h support.cpp)\n",
    "tests/support/support.h": "#pragma once\n",
    "tests/support/support.cpp": '#include "support.h"\n',
    "tests/store/CMakeLists.txt":
        "wm_add_test(test_store SOURCES storefixture.h test_store.cpp LIBS f_store)\n",
    "tests/store/storefixture.h": '#pragma once\n#include "store/store.h"\n',
    "tests/store/test_store.cpp":
        '#include "storefixture.h"\n#include "helper.h"\n#include "support/support.h"\n',
    "tests/store/helper.h": '#pragma once\n#include "core/value.h"\n',
}


def append(path, text):
    return lambda files: files.__setitem__(path, files.get(path, "") + text)


def replace(path, old, new):
    def apply(files):
        assert old in files[path], (path, old)
        files[path] = files[path].replace(old, new)
    return apply


# (name, faults, lines the output must hold): an empty list of lines means the tree passes.
CASES = [
    ("sound tree", [], []),
    ("upward include, not linked",
     [append("src/store/store.cpp", '#include "screen/view.h"\n')],
     ["src/store/store.cpp:2: f_store includes screen/view.h of f_screen, which it does not link"]),
    ("upward include and upward link",
     [append("src/screen/view.cpp", '#include "app/shell.h"\n'),
      replace("src/screen/CMakeLists.txt", "PUBLIC_LIBS f_store", "PUBLIC_LIBS f_store f_app")],
     ["src/screen/CMakeLists.txt:1: f_screen (screens) links f_app (app), a higher layer",
      "src/screen/view.cpp:3: f_screen (screens) includes app/shell.h of f_app (app), a higher layer"]),
    ("same layer, not linked",
     [append("src/side/side.h", '#include "store/store.h"\n')],
     ["src/side/side.h:2: f_side includes store/store.h of f_store, which it does not link"]),
    ("header of a library linked only privately further down",
     [append("src/app/main.cpp", '#include "screen/view.h"\n')],
     ["src/app/main.cpp:2: f_prog includes screen/view.h of f_screen, which it does not link"]),
    ("a header no CMake file lists belongs to its folder's library",
     [lambda files: files.__setitem__("src/screen/loose.h", "#pragma once\n"),
      append("src/store/store.h", '#include "screen/loose.h"\n')],
     ["src/store/store.h:3: f_store includes screen/loose.h of f_screen, which it does not link"]),
    ("a test's own header counts for the test that includes it",
     [append("tests/store/helper.h", '#include "app/shell.h"\n')],
     ["tests/store/helper.h:3: test_store includes app/shell.h of f_app, which it does not link"]),
    ("a library missing from the layers",
     [lambda files: files.update({
         "src/extra/CMakeLists.txt": "\n# new\nwm_add_library(f_extra SOURCES extra.cpp)\n",
         "src/extra/extra.cpp": "\n"})],
     ["src/extra/CMakeLists.txt:3: f_extra is not in any layer of docs/architecture.md"]),
    ("a layer block that moves the screen below the store",
     [replace("docs/architecture.md", "screens:  f_screen\nservices: f_store f_side",
              "services: f_store f_side\nscreens:  f_screen")],
     ["src/screen/CMakeLists.txt:1: f_screen (screens) links f_store (services), a higher layer",
      "src/screen/view.h:2: f_screen (screens) includes store/store.h of f_store (services), "
      "a higher layer"]),
    ("a link after a comment holding a parenthesis, and a quoted one, still count",
     [replace("src/side/CMakeLists.txt", "PRIVATE_LIBS f_core)",
              'PRIVATE_LIBS f_core # not the end )\n  "f_store")'),
      append("src/side/side.h", '#include "store/store.h"\n')],
     []),
]


class IncludeCheck(unittest.TestCase):
    def run_check(self, faults):
        files = dict(SOUND)
        for fault in faults:
            fault(files)
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                target = pathlib.Path(root, path)
                target.parent.mkdir(parents=True, exist_ok=True)
                target.write_text(text, encoding="utf-8")
            done = subprocess.run([sys.executable, checker, root], capture_output=True,
                                  text=True, timeout=60)
        return done.returncode, done.stdout.splitlines()

    def test_cases(self):
        for name, faults, expected in CASES:
            with self.subTest(name):
                code, lines = self.run_check(faults)
                problems = [l for l in lines if l.startswith(("src/", "tests/", "docs/"))]
                if not expected:
                    self.assertEqual(code, 0, "\n".join(lines))
                    self.assertEqual(problems, [])
                else:
                    self.assertEqual(code, 1, "\n".join(lines))
                    self.assertEqual(sorted(problems), sorted(expected))


if __name__ == "__main__":
    unittest.main()
