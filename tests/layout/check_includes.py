#!/usr/bin/env python3
"""Checks over the tree's #include lines: check_includes.py {layers|gl|cycles} ROOT

layers  no arrow back up: a source file includes only its own layer and those below it
gl      GL and EGL headers and calls only in the render device, the graphics platform layer and
        the few named places that read a frame back
cycles  no header includes itself through others, and the folders listed below hold no circle
        of units (a unit is a .h with its .cpp) at all

Each problem is one line naming the file; exit 1 when there is any.
"""

import os
import re
import sys

from report import finish

SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)

# Layers from the bottom: a file may include its own layer and every one below. The first
# matching prefix gives a file's layer. The interface's kit sits below the game (the game's
# screens are built from it), the rest of the interface above it.
LAYERS = [
    ("platform", ["platform/"]),
    ("engine", ["engine/"]),
    ("online", ["online/"]),
    ("interface kit", ["interface/kit/"]),
    ("game", ["game/"]),
    ("interface", ["interface/"]),
    ("tools", ["tools/", "tests/netlab/"]),
    ("app", ["app/"]),
]
# Tests and benchmarks drive their library from above (a golden test renders through the engine
# tool's scene command) and are not layered.
TEST_PARTS = ("tests", "netns", "window_tests", "fuzz")
UNLAYERED = ("bench/", "tests/")

# GL and EGL: the render device and the graphics platform layer own them; besides those, the two
# programs that read their window's or frame's pixels back after drawing, and the game's ES 1.1
# fixed-function look (its texture-combiner constants, called through the device's GL table), and
# the kit's main-thread drawing before the game's graphics start (no device exists yet).
GL_HEADER = re.compile(r"^(?:GLES\d?|GL|EGL|KHR)/|^SDL_(?:opengl|egl)")
# A member (a.glX(, p->glX(, T::glX() is not a GL call; the global ::glX( is.
GL_CALL = re.compile(r"(?<![\w.>:])(?:::)?e?gl[A-Z]\w*\s*\(")
GL_FOLDERS = ("engine/gfx/device/", "platform/gfx/")
GL_FILES = (
    "game/tunelark.cpp", "app/WindowProgram.cpp", "app/ShellProgram.cpp",      # the screenshot's read-back (moving to app/)
    "tools/kq/kqSceneCommand.cpp",                      # kq scene --png's read-back
    "app/SceneProgram.cpp",                             # tunelark scene --png's read-back
    "game/presentation/RenderSystemShaders.cpp",       # ES 1.1 combiner constants
    "interface/kit/draw/GlesKitRenderer.cpp",           # the kit before the render device exists
)

# Folders whose units must not include each other in a circle.
ACYCLIC_FOLDERS = ("online/zqConnection/zqPacket",)


def sources(root):
    for top, dirs, files in os.walk(root):
        rel_top = os.path.relpath(top, root).replace(os.sep, "/")
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not (rel_top == "." and d.startswith("build")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                rel = os.path.normpath(os.path.join(rel_top, name)).replace(os.sep, "/")
                with open(os.path.join(top, name), encoding="utf-8", errors="replace") as f:
                    yield rel, f.read()


def is_test(path):
    return path.startswith(UNLAYERED) or any(part in TEST_PARTS for part in path.split("/")[:-1])


def layer_of(path):
    for i, (_, prefixes) in enumerate(LAYERS):
        if path.startswith(tuple(prefixes)):
            return i
    return None


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def check_layers(files):
    problems = []
    for path, text in files.items():
        own = layer_of(path)
        if own is None or is_test(path):
            continue
        for m in INCLUDE.finditer(text):
            # A relative name ("../../tools/x.h") is judged by the file it reaches.
            target = layer_of(resolve(path, m.group(2), files) or m.group(2))
            if target is not None and target > own:
                problems.append(f"{path}:{line_of(text, m.start())}: {LAYERS[own][0]} includes "
                                f"{LAYERS[target][0]} ({m.group(2)})")
    return problems


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)


def check_gl(files):
    problems = []
    for path, text in files.items():
        if is_test(path) or path.startswith(GL_FOLDERS) or path in GL_FILES:
            continue
        for m in INCLUDE.finditer(text):
            if GL_HEADER.match(m.group(2)):
                problems.append(f"{path}:{line_of(text, m.start())}: includes {m.group(2)} outside the render device")
        code = strip_comments(text)
        for m in GL_CALL.finditer(code):
            problems.append(f"{path}:{line_of(code, m.start())}: calls {m.group(0).rstrip('( ').lstrip(':')} "
                            "outside the render device")
    return problems


def resolve(path, name, files):
    if name in files:
        return name
    near = os.path.normpath(os.path.join(os.path.dirname(path), name)).replace(os.sep, "/")
    return near if near in files else None


def circles(edges):
    """The strongly connected groups of more than one node (Tarjan's, without recursion)."""
    index, low, on, stack, out, counter = {}, {}, set(), [], [], [0]
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on.add(start)
        while work:
            node, it = work[-1]
            nxt = next(it, None)
            if nxt is not None:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter[0]
                    counter[0] += 1
                    stack.append(nxt)
                    on.add(nxt)
                    work.append((nxt, iter(sorted(edges.get(nxt, ())))))
                elif nxt in on:
                    low[node] = min(low[node], index[nxt])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    top = stack.pop()
                    on.discard(top)
                    group.append(top)
                    if top == node:
                        break
                if len(group) > 1:
                    out.append(sorted(group))
    return out


def check_cycles(files):
    problems = []
    headers, units = {}, {}
    for path, text in files.items():
        for m in INCLUDE.finditer(text):
            if m.group(1) != '"':
                continue
            target = resolve(path, m.group(2), files)
            if target is None or target == path:
                continue
            if path.endswith((".h", ".hpp", ".inl")) and target.endswith((".h", ".hpp", ".inl")):
                headers.setdefault(path, set()).add(target)
            folder = os.path.dirname(path)
            if folder in ACYCLIC_FOLDERS and os.path.dirname(target) == folder:
                a, b = os.path.splitext(path)[0], os.path.splitext(target)[0]
                if a != b:
                    units.setdefault(a, set()).add(b)
    for group in circles(headers):
        problems.append("headers include each other in a circle: " + ", ".join(group))
    for group in circles(units):
        problems.append(f"{os.path.dirname(group[0])}: its units include each other in a circle: "
                        + ", ".join(os.path.basename(g) for g in group))
    return problems


def main(argv):
    checks = {"layers": check_layers, "gl": check_gl, "cycles": check_cycles}
    if len(argv) != 3 or argv[1] not in checks or not os.path.isdir(argv[2]):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    files = dict(sources(argv[2]))
    return finish(checks[argv[1]](files), f"{argv[1]}: {len(files)} files")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
