#!/usr/bin/env python3
"""The README against the tree: check_readme.py ROOT

Its layout table names every top-level folder and every folder one level under the code's
folders, and names no folder that does not exist; its set-up section gives exactly the two
commands, the main job and the tests. One line per problem; exit 1 when there is any.
"""

import os
import re
import sys

from report import finish

CODE_FOLDERS = ("engine", "platform", "online", "game", "tools", "tests", "app")
SETUP_COMMANDS = ["bash scripts/install-deps.sh && bash scripts/main.sh",
                  "bash scripts/install-deps.sh && bash scripts/test.sh"]


def section(text, title):
    m = re.search(r"^## " + re.escape(title) + r".*?$(.*?)(?=^## |\Z)", text, re.M | re.S)
    return m.group(1) if m else None


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = argv[1]
    text = open(os.path.join(root, "README.md"), encoding="utf-8").read()
    problems = []

    layout = section(text, "Layout")
    if layout is None:
        problems.append("README.md: no Layout section")
        layout = ""
    named = set()
    for line in layout.splitlines():
        if line.startswith("| `") or line.startswith("| ."):
            for word in re.findall(r"`([^`\s]+)`", line):
                word = word.rstrip("/")
                if re.fullmatch(r"\.?[A-Za-z][\w.-]*(?:/[\w.-]+)*", word) and (
                        "/" in word or os.path.isdir(os.path.join(root, word)) or word in CODE_FOLDERS):
                    named.add(word)
    folders = set()
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        if not os.path.isdir(path) or top in (".git", ".cache") or top.startswith("build"):
            continue
        folders.add(top)
        if top in CODE_FOLDERS:
            for sub in sorted(os.listdir(path)):
                if os.path.isdir(os.path.join(path, sub)) and sub != "tests" and not sub.startswith("."):
                    folders.add(top + "/" + sub)
    covered = named | {w.rsplit("/", i)[0] for w in named for i in range(1, w.count("/") + 1)}
    for folder in sorted(folders - covered):
        problems.append(f"README.md: the layout table does not name `{folder}`")
    for word in sorted(named):
        first = word.split("/")[0]
        if (first in folders or first in CODE_FOLDERS) and not os.path.exists(os.path.join(root, word)):
            problems.append(f"README.md: the layout table names `{word}`, which does not exist")

    setup = section(text, "Set-up") or ""
    commands = [l.strip() for l in setup.splitlines() if l.startswith("    ") and l.strip()]
    if commands != SETUP_COMMANDS:
        problems.append(f"README.md: the set-up section's commands are {commands}, not {SETUP_COMMANDS}")
    return finish(problems, f"README: {len(folders)} folders")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
