#!/usr/bin/env python3
"""Keeps the layout's boundaries: fails, naming file, line and rule, on an include that crosses one.

Usage: check_includes.py SOURCE_DIR

- The program (machine/, bus/, frontend/) includes only itself, platform/platform.h,
  platform/thread.h and platform/random.h, and the C and C++ standard headers.
- The platforms (platform/host, platform/rpi, platform/fake) and platform/shared include none of
  one another, except that each may include platform/shared.
- Nothing but the tests and the fuzz targets (which share the tests' machine-state capture)
  includes tests/.
"""
import os
import re
import sys

SOURCES = (".h", ".hpp", ".c", ".cc", ".cpp", ".S")
FOLDERS = ("machine", "bus", "frontend", "platform", "tests", "bench", "fuzz", "tools")
PROGRAM = ("machine", "bus", "frontend")
PROGRAM_PLATFORM = ("platform/platform.h", "platform/thread.h", "platform/random.h")
PLATFORMS = ("platform/host", "platform/rpi", "platform/fake", "platform/shared")
SHARED = "platform/shared"
MAY_INCLUDE_TESTS = ("tests", "fuzz")

STANDARD = set("""
algorithm any array atomic barrier bit bitset charconv chrono cmath codecvt compare complex
concepts condition_variable coroutine deque exception execution filesystem format forward_list
fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator latch
limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue
random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
sstream stack stdexcept stop_token streambuf string string_view syncstream system_error thread
tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant
vector version
cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
assert.h ctype.h errno.h fenv.h float.h inttypes.h limits.h locale.h math.h setjmp.h signal.h
stdalign.h stdarg.h stdbool.h stddef.h stdint.h stdio.h stdlib.h string.h time.h uchar.h
wchar.h wctype.h
""".split())

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def folder_of(path, folders):
    """The first of folders that path lies in, or None."""
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            return folder
    return None


def resolve(root, source, name):
    """A quoted include as a path from the root: names are written from the root, but one
    written from the including file's folder ("../rpi/uart.h") is judged where it lands."""
    local = os.path.normpath(os.path.join(os.path.dirname(source), name))
    if not os.path.exists(os.path.join(root, name)) and os.path.exists(os.path.join(root, local)):
        return local
    return os.path.normpath(name)


def problems(root, source, quoted, name):
    """What is wrong with source (a path from the root) including name."""
    if not quoted:
        if folder_of(source, PROGRAM) and name not in STANDARD:
            return f"the program includes <{name}>, not a standard header"
        return None
    target = resolve(root, source, name)
    if folder_of(source, PROGRAM):
        if not folder_of(target, PROGRAM) and target not in PROGRAM_PLATFORM:
            return f"the program includes {target}"
    mine = folder_of(source, PLATFORMS)
    theirs = folder_of(target, PLATFORMS)
    if mine and theirs and theirs not in (mine, SHARED):
        return f"{mine} includes {theirs}"
    if folder_of(target, ("tests",)) and not folder_of(source, MAY_INCLUDE_TESTS):
        return f"{folder_of(source, PLATFORMS) or folder_of(source, FOLDERS)} includes tests/"
    return None


def main():
    root = os.path.abspath(sys.argv[1])
    found = []
    checked = 0
    for top in FOLDERS:
        for directory, _, files in os.walk(os.path.join(root, top)):
            for file in sorted(files):
                if not file.endswith(SOURCES):
                    continue
                path = os.path.join(directory, file)
                source = os.path.relpath(path, root)
                checked += 1
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if match:
                            problem = problems(root, source, match[1] == '"', match[2])
                            if problem:
                                found.append(f"{source}:{number}: {problem}")
    if checked == 0:
        sys.exit(f"no sources under {root}")
    for line in found:
        print(line)
    if found:
        sys.exit(f"{len(found)} include(s) cross the layout's boundaries")
    print(f"{checked} files: every include within the layout's boundaries")


if __name__ == "__main__":
    main()
