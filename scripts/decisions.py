#!/usr/bin/env python3
"""The decision records: one file per subsystem, their index, and the check of citations.

    decisions.py split [ROOT]   move the records of docs/decisions.md into docs/decisions/<subsystem>.md
                                (records already there stay where they are), leave docs/decisions.md as a
                                pointer to the index and write the index docs/decisions/README.md; run it
                                again after records were appended to docs/decisions.md
    decisions.py index [ROOT]   rewrite docs/decisions/README.md from the subsystem files
    decisions.py check [ROOT]   every decision number cited in the tree exists, numbers are unique and in
                                order within a file, and the index matches the files; exit 1 naming each
                                problem

Before the split the records are read from docs/decisions.md and there is no index to compare.
"""

import os
import re
import sys

RECORD = re.compile(r"^## (\d+)\. (.*)$")
# "decision 454", "decisions 454 and 511", "decisions 449, 450", "decisions 533-537"; the number
# may follow a line break, with a comment leader in code.
GAP = r"(?:\s|//|#|\*)+"
NUMBER_LIST = r"\d+(?:(?:\s*,\s*|\s+(?:and|or|to)\s+|\s*,\s+and\s+|\s*[-\u2013\u2014]\s*)\d+)*"
CITATION = re.compile(r"\b[Dd]ecisions?" + GAP + "(" + NUMBER_LIST + r")\b")
RANGE = re.compile(r"(\d+)\s*(?:[-\u2013\u2014]|\s+to\s+)\s*(\d+)")
# A record that is corrected by a later one says so: "Corrected (decision 510)", "(corrected by
# decision 510 ...)"; one that replaces an earlier one: "replaces decision 12", "supersedes
# decisions 3 and 4", "corrects decision 7".
CORRECTED_BY = re.compile(r"\b[Cc]orrected(?:\s+by)?\s*\(?\s*[Dd]ecisions?" + GAP + r"(\d+)")
REPLACES = re.compile(r"\b(?:[Rr]eplaces|[Ss]upersedes|[Cc]orrects|[Oo]verrides)\s+(?:the\s+)?[Dd]ecisions?"
                      + GAP + "(" + NUMBER_LIST + ")")

TEXT_SUFFIXES = (".md", ".txt", ".h", ".hpp", ".cpp", ".c", ".cc", ".inl", ".cmake", ".sh", ".py", ".supp",
                 ".touch", ".xml", ".cfg", ".conf", ".json")
TEXT_NAMES = ("CMakeLists.txt", "run")

# Subsystem files in index order: file stem, title, and the words that point a record at it
# (a path or a name counts 3, a plain word 1; ties go to the earlier subsystem).
SUBSYSTEMS = [
    ("engine-core", "Engine core: objects, memory, strings, system, threads", [
        ("engine/core", 3), ("kqObject", 2), ("meta object", 2), ("meta field", 2), ("memory pool", 2),
        ("pools", 1), ("string pool", 2), ("thread", 1), ("the Core", 2), ("registration", 1),
        ("reflect", 1), ("handle", 1), ("job queue", 2), ("configuration", 1), ("XML", 1), ("profiler", 2),
        ("statistics", 1), ("report", 1), ("leak", 1), ("64-bit", 2), ("determinism", 2)]),
    ("files", "Files, archives and object files", [
        ("engine/core/files", 4), ("engine/core/objectfiles", 4), (".kqb", 3), (".kqx", 3), (".kqz", 3),
        (".kqa", 3), ("archive", 2), ("object file", 3), ("storage device", 3), ("file context", 3),
        ("folder", 0), ("path", 0), ("file", 0)]),
    ("math-utils", "Math and utilities", [
        ("engine/math", 4), ("engine/utils", 4), ("vector", 1), ("matrix", 1), ("matrices", 1),
        ("quaternion", 3), ("bounding", 2), ("random", 1), ("Utils", 3), ("zip", 2), ("quantiz", 3),
        ("data binding", 3), ("data pump", 3), ("colour", 1)]),
    ("gfx-display", "Graphics and display: images, the render device, windows", [
        ("engine/gfx", 4), ("engine/display", 4), ("platform/gfx", 4), ("platform/window", 4),
        ("render device", 3), ("device", 0), ("texture", 2), ("image", 2), ("PNG", 1), ("DDS", 2),
        ("pixel format", 3), ("shader", 2), ("GL", 2), ("EGL", 3), ("vertex", 2), ("framebuffer", 3),
        ("window", 1), ("display", 1), ("SDL", 2), ("Xvfb", 2)]),
    ("scene-anim", "Scene graph, attributes and animation", [
        ("engine/sg", 4), ("engine/attrs", 4), ("engine/anim", 4), ("Ombrel", 4), ("scene graph", 3), ("scene", 2),
        ("traversal", 1), ("attribute", 2), ("skeleton", 3), ("animation", 3), ("bone", 2), ("actor", 2),
        ("node", 1), ("display list", 3), ("sorter", 3), ("kq scene", 3), ("kq anim", 3), ("material", 2),
        ("transform", 1)]),
    ("audio", "Audio", [
        ("engine/audio", 4), ("platform/audio", 4), ("audio", 3), ("sound", 2), ("mixer", 3), ("sink", 2),
        ("Vorbis", 3), ("Ogg", 2), ("WAV", 2), ("DSP", 3), ("vxa", 3), ("stream", 1)]),
    ("game", "The game", [
        ("game/", 4), ("tunelark", 3), ("vqcontent", 3), ("song", 2), ("chart", 2), ("highway", 3),
        ("career", 3), ("challenge", 2), ("score", 2), ("gem", 2), ("strum", 3), ("fret", 3), ("HUD", 3),
        ("game", 1), ("content pack", 2), ("progress", 1), ("auto-play", 2), ("presentation", 2)]),
    ("online-sdk", "Online SDK: core, lobby and services", [
        ("online/zqCore", 4), ("online/zqLobby", 4), ("online/zqPlatform", 4), ("online/zqtest", 3),
        ("zqLobby", 3), ("lobby", 3), ("login", 2), ("leaderboard", 3), ("key archive", 3), ("HTTP", 2),
        ("libcurl", 3), ("libtomcrypt", 3), ("crypto", 2), ("zq", 1), ("SDK", 2), ("authentication", 2),
        ("zqserver", 3), ("zqcli", 3), ("password", 2), ("messaging", 2), ("matchmaking", 2),
        ("storage service", 3), ("profile", 1)]),
    ("peer-networking", "Peer networking: sockets, NAT, connections", [
        ("online/zqNet", 4), ("online/zqSocket", 4), ("online/zqConnection", 4), ("tests/netlab", 4),
        ("UDP", 2), ("host-name", 3), ("gateway", 2), ("discovery", 2), ("NAT", 3), ("peer", 2), ("connection", 1), ("DTLS", 3), ("relay", 2), ("UPnP", 3),
        ("netns", 3), ("packet", 2), ("chunk", 1), ("window", 0), ("association", 2), ("LAN discovery", 3),
        ("QoS", 3), ("bandwidth", 2)]),
    ("interface", "The interface: screens, overlay, kit, save store", [
        ("interface/", 5), ("menu", 2), ("screen", 1), ("overlay", 2), ("save store", 4), ("widget", 3),
        ("kit", 1)]),
    ("tools-build", "Tools, build, tests and CI", [
        ("tools/", 3), ("kq tool", 3), ("engine tool", 3), ("kq info", 3), ("kq dump", 3), ("kq convert", 3),
        ("CMake", 3), ("ctest", 2), ("CI", 2), (".ci/", 4), ("scripts/", 4), ("sanitizer", 1), ("ASan", 1),
        ("TSan", 1), ("ThreadSanitizer", 1), ("fuzz", 2), ("benchmark", 1), ("clang-format", 4),
        ("build", 1), ("README", 2), ("duplicates", 1), ("valgrind", 1), ("include", 1)]),
]
STEMS = [s[0] for s in SUBSYSTEMS]


def read_records(path):
    """The records of one file: (number, title, text) in file order, text verbatim from its heading on."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    records, head, current = [], [], None
    for line in lines:
        m = RECORD.match(line)
        if m:
            current = [int(m.group(1)), m.group(2), [line]]
            records.append(current)
        elif current is not None:
            current[2].append(line)
        else:
            head.append(line)
    out = []
    for number, title, body in records:
        while body and body[-1].strip() == "":
            body.pop()
        out.append((number, title, "\n".join(body)))
    return head, out


# Below this score a record's own words are too few: it joins the record before it (numbers are
# handed out in runs to one piece of work, so neighbours mostly share their subject).
WEAK = 8

# Records whose words point elsewhere than their subject.
OVERRIDES = {
    20: "files", 115: "files", 680: "gfx-display", 124: "files", 127: "files", 377: "engine-core",
    536: "scene-anim", 551: "scene-anim", 615: "scene-anim", 754: "tools-build",
}

# Folders of the tree and their subsystem; the first matching prefix wins.
FOLDERS = [
    ("engine/core/files", "files"), ("engine/core/objectfiles", "files"), ("engine/core", "engine-core"),
    ("platform/posix", "engine-core"), ("engine/math", "math-utils"), ("engine/utils", "math-utils"),
    ("engine/gfx", "gfx-display"), ("engine/display", "gfx-display"), ("platform/gfx", "gfx-display"),
    ("platform/window", "gfx-display"), ("engine/sg", "scene-anim"), ("engine/attrs", "scene-anim"),
    ("engine/anim", "scene-anim"), ("engine/audio", "audio"), ("platform/audio", "audio"),
    ("interface", "interface"), ("game", "game"), ("app", "game"), ("tools/content", "game"),
    ("online/zqNet", "peer-networking"), ("online/zqSocket", "peer-networking"),
    ("online/zqConnection", "peer-networking"), ("tests/netlab", "peer-networking"),
    ("tools/zq-relay-peer", "peer-networking"), ("tools/zq-discovery-server", "peer-networking"),
    ("tools/zqfakeigd", "peer-networking"), ("online", "online-sdk"), ("tools/zqserver", "online-sdk"),
    ("tools/zqcli", "online-sdk"), ("tools", "tools-build"), ("scripts", "tools-build"),
    (".ci", "tools-build"), ("cmake", "tools-build"), ("bench", "tools-build"),
]
PATH_WORD = re.compile(r"(?<![\w/])((?:engine|platform|game|app|online|interface|tools|tests|scripts|bench|cmake|\.ci)/[\w./-]*)")
# Code-shaped words only: a kq, zq or vx prefix, two capitals or an underscore.
NAME_WORD = re.compile(r"\b(?:(?:kq|zq|vx)[A-Z]\w*|_?[A-Za-z][a-z0-9]+[A-Z]\w*|[A-Za-z]\w*_\w+)")


def folder_subsystem(path):
    for prefix, stem in FOLDERS:
        if path == prefix or path.startswith(prefix + "/"):
            return stem
    return None


DECLARED = re.compile(r"\b(?:class|struct|enum(?:\s+class)?|namespace)\s+([A-Za-z_]\w{3,})|\b((?:kq|zq|vx)[A-Z]\w*)\s*\(")


def source_names(root):
    """{code name: {subsystem: count}}: the file names and the classes, structures, enumerations
    and kq/zq functions the tree's headers declare, so that a record naming one points at its folder."""
    names = {}
    for top, dirs, files in os.walk(root):
        rel_top = os.path.relpath(top, root)
        dirs[:] = [d for d in dirs if not d.startswith(".") and not (rel_top == "." and d.startswith("build"))
                   and d != "tests"]
        stem = folder_subsystem(rel_top.replace(os.sep, "/"))
        if stem is None:
            continue
        for name in files:
            base, ext = os.path.splitext(name)
            if ext not in (".h", ".cpp"):
                continue
            found = set()
            if re.match(r"^(?:kq|zq|vx)[A-Z]|^[A-Z][a-z0-9]+[A-Z]", base):
                found.add(base)
            if ext == ".h":
                with open(os.path.join(top, name), encoding="utf-8", errors="replace") as f:
                    for m in DECLARED.finditer(f.read()):
                        found.add(m.group(1) or m.group(2))
            for word in found:
                names.setdefault(word, {}).setdefault(stem, 0)
                names[word][stem] += 1
    return names


def classify(number, title, text, names):
    scores = dict.fromkeys(STEMS, 0.0)
    low_text = text.lower()
    low_title = title.lower()
    for stem, _, words in SUBSYSTEMS:
        for word, weight in words:
            w = word.lower()
            # Short words count only as whole words ("CI", "GL", "zq" inside others do not).
            if len(w) <= 4 and w.isalnum():
                pattern = r"(?<![A-Za-z0-9])" + re.escape(w) + r"(?![A-Za-z])"
                hits = len(re.findall(pattern, low_text)) + 2 * len(re.findall(pattern, low_title))
            else:
                hits = low_text.count(w) + 2 * low_title.count(w)
            scores[stem] += weight * hits
    # Folders and code names say more than words: a path counts 6, a class or file name 4.
    for m in PATH_WORD.finditer(text):
        stem = folder_subsystem(m.group(1).rstrip("./"))
        if stem:
            scores[stem] += 6
    for word in set(NAME_WORD.findall(text)):
        where = names.get(word)
        # A name declared all over the tree says nothing about the record's subject.
        if where and len(where) <= 2:
            total = sum(where.values())
            for stem, count in where.items():
                scores[stem] += 4 * count / total
    if number in OVERRIDES:
        return OVERRIDES[number], WEAK
    best = max(STEMS, key=lambda s: (scores[s], -STEMS.index(s)))
    return best, scores[best]


def paths(root):
    legacy = os.path.join(root, "docs", "decisions.md")
    folder = os.path.join(root, "docs", "decisions")
    return legacy, folder, os.path.join(folder, "README.md")


def subsystem_files(folder):
    if not os.path.isdir(folder):
        return []
    return sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".md") and n != "README.md")


def all_records(root):
    """Every record: {number: (title, text, file)}, and the problems met (duplicates, order)."""
    legacy, folder, _ = paths(root)
    records, problems = {}, []
    sources = ([legacy] if os.path.exists(legacy) else []) + subsystem_files(folder)
    for path in sources:
        _, recs = read_records(path)
        rel = os.path.relpath(path, root)
        last = 0
        for number, title, text in recs:
            if number in records:
                problems.append(f"{rel}: decision {number} is also in {records[number][2]}")
            elif number < last and path != legacy:
                # docs/decisions.md takes records in the order branches merge; the split sorts.
                problems.append(f"{rel}: decision {number} follows decision {last} "
                                "(python3 scripts/decisions.py split puts them in order)")
            records.setdefault(number, (title, text, rel))
            last = max(last, number)
    return records, problems


def replacements(records):
    """{older number: [newer numbers]} from what the records say, best effort."""
    by = {}
    for number, (_, text, _) in records.items():
        for m in CORRECTED_BY.finditer(text):
            newer = int(m.group(1))
            if newer != number:
                by.setdefault(number, set()).add(newer)
        for m in REPLACES.finditer(text):
            for older in expand(m.group(1)):
                if older != number:
                    by.setdefault(older, set()).add(number)
    return {k: sorted(v) for k, v in by.items()}


def index_text(root):
    records, _ = all_records(root)
    repl = replacements(records)
    titles = dict((s[0], s[1]) for s in SUBSYSTEMS)
    out = ["# Decisions", "",
           "Choices that every part of the code base follows, one file per subsystem; each later change",
           "keeps them true. A new record goes at the end of its subsystem's file as \"## N. Title\" (N from",
           "the writer's range), and this index is then regenerated: `python3 scripts/decisions.py index`",
           "(the ctest `decisions_cited` fails while it is out of date).", "",
           "| file | subsystem |", "| --- | --- |"]
    for path in subsystem_files(os.path.join(root, "docs", "decisions")):
        stem = os.path.splitext(os.path.basename(path))[0]
        out.append(f"| [{stem}.md]({stem}.md) | {titles.get(stem, stem)} |")
    out += ["", "| number | title | file | replaced by |", "| --- | --- | --- | --- |"]
    for number in sorted(records):
        title, _, rel = records[number]
        name = os.path.basename(rel)
        later = ", ".join(str(n) for n in repl.get(number, []))
        cell = title.replace("|", "\\|")
        out.append(f"| {number} | {cell} | [{name}]({name}) | {later} |")
    return "\n".join(out) + "\n"


def expand(numbers):
    """The numbers of one citation; a range gives its two ends (ranges are allotted with gaps)."""
    out = []
    for m in RANGE.finditer(numbers):
        out += [int(m.group(1)), int(m.group(2))]
    rest = RANGE.sub(" ", numbers)
    out += [int(n) for n in re.findall(r"\d+", rest)]
    return out


def citations(root):
    """(file, line, number) of every decision number cited in the tree's text files."""
    found = []
    for top, dirs, files in os.walk(root):
        rel_top = os.path.relpath(top, root)
        dirs[:] = sorted(d for d in dirs if not (d.startswith(".") and d != ".ci")
                         and not (rel_top == "." and d.startswith("build")))
        for name in sorted(files):
            if not (name.endswith(TEXT_SUFFIXES) or name in TEXT_NAMES):
                continue
            path = os.path.join(top, name)
            try:
                with open(path, encoding="utf-8") as f:
                    text = f.read()
            except (UnicodeDecodeError, OSError):
                continue
            rel = os.path.relpath(path, root)
            for m in CITATION.finditer(text):
                line = text.count("\n", 0, m.start()) + 1
                for number in expand(m.group(1)):
                    found.append((rel, line, number))
    return found


def check(root):
    legacy, folder, index = paths(root)
    records, problems = all_records(root)
    if not records:
        problems.append("no decision records found in docs/decisions.md or docs/decisions/")
    for rel, line, number in citations(root):
        if number not in records:
            problems.append(f"{rel}:{line}: decision {number} is cited but no record has that number")
    if subsystem_files(folder):
        _, legacy_records = read_records(legacy) if os.path.exists(legacy) else ([], [])
        for number, _, _ in legacy_records:
            problems.append(f"docs/decisions.md: decision {number} is outside docs/decisions/ "
                            "(python3 scripts/decisions.py split moves it)")
        current = open(index, encoding="utf-8").read() if os.path.exists(index) else ""
        if current != index_text(root):
            problems.append("docs/decisions/README.md is not the index of the files "
                            "(python3 scripts/decisions.py index rewrites it)")
    for p in problems:
        print(p)
    print(f"{len(records)} decisions, {len(problems)} problems")
    return 1 if problems else 0


def split(root):
    legacy, folder, index = paths(root)
    head, new = read_records(legacy) if os.path.exists(legacy) else ([], [])
    os.makedirs(folder, exist_ok=True)
    files = {}
    for path in subsystem_files(folder):
        stem = os.path.splitext(os.path.basename(path))[0]
        files[stem] = read_records(path)
    known = {n for _, (_, recs) in files.items() for n, _, _ in recs}
    names = source_names(root)
    where = {n: stem for stem, (_, recs) in files.items() for n, _, _ in recs}
    for number, title, text in sorted(new, key=lambda r: r[0]):
        if number in known:
            sys.exit(f"decision {number} is in docs/decisions.md and in docs/decisions/: keep one")
        stem, score = classify(number, title, text, names)
        before = [n for n in where if n < number]
        if score < WEAK and number not in OVERRIDES and before:
            stem = where[max(before)]
        elif score <= 0:
            stem = STEMS[-1]
        where[number] = stem
        files.setdefault(stem, (None, []))[1].append((number, title, text))
        known.add(number)
    titles = dict((s[0], s[1]) for s in SUBSYSTEMS)
    for stem, (file_head, recs) in files.items():
        recs.sort(key=lambda r: r[0])
        if file_head is None or not "".join(file_head).strip():
            file_head = [f"# Decisions: {titles.get(stem, stem)}", "",
                         "Records of this subsystem in number order; the index of all: [README.md](README.md).", ""]
        while file_head and file_head[-1] == "":
            file_head.pop()
        body = "\n\n".join(text for _, _, text in recs)
        with open(os.path.join(folder, stem + ".md"), "w", encoding="utf-8") as f:
            f.write("\n".join(file_head) + "\n\n" + body + "\n")
    with open(legacy, "w", encoding="utf-8") as f:
        f.write("# Decisions\n\nThe decision records are in [decisions/](decisions/README.md), one file per "
                "subsystem;\n[decisions/README.md](decisions/README.md) is their index.\n")
    with open(index, "w", encoding="utf-8") as f:
        f.write(index_text(root))
    print(f"{len(new)} records moved into {folder}; index {index}")
    return 0


def main(argv):
    if len(argv) < 2 or argv[1] not in ("split", "index", "check") or len(argv) > 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = argv[2] if len(argv) == 3 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    root = os.path.abspath(root)
    if argv[1] == "check":
        return check(root)
    if argv[1] == "split":
        return split(root)
    with open(paths(root)[2], "w", encoding="utf-8") as f:
        f.write(index_text(root))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
