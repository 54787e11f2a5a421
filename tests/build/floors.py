#!/usr/bin/env python3
"""The floors of the tree.

1. A toolkit-free target (anything outside a gui/ folder)
   neither includes a Qt header nor links Qt, directly or through what it
   links.
2. A folder of the programs includes only folders on its own level or below
   it (the table MAY_INCLUDE), and a toolkit-free folder no Qt folder.

Usage: floors.py <source dir> <target graph>
The target graph is the file that configuring writes (zuv_write_target_graph).
Prints every breach and ends with 1 when there is one.
"""
import fnmatch
import os
import re
import sys

# The folders whose code ships in the programs; their includes follow the
# levels below. tests/ and fuzz/ are held to the Qt rule only; bench/ is not
# checked (its programs measure whole windows as well as libraries).
PRODUCT_ROOTS = ("platform", "core", "drivers", "shell", "datafiles", "setup", "reports", "tarnic", "sillek")
SCANNED_ROOTS = PRODUCT_ROOTS + ("tests", "fuzz")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")

# The level of a file: the first pattern that matches its path (from the
# repository root) names it. Family screens (drivers/<family>/gui) and their
# page models (drivers/<family>/setup) belong to the device setup; the ZUV880 brings its own screens.
PLACES = [
    ("shell/gui/main.cpp", "dovrane"),
    ("shell/gui/ubDovrane.cpp", "dovrane"),
    ("shell/gui/ubGuiStartup.cpp", "dovrane"),
    ("platform/*", "platform"),
    ("core/*", "core"),
    ("drivers/zuv880/*", "zuv880"),
    ("drivers/*/gui/*", "setup"),
    ("drivers/*/setup/*", "setup"),
    ("drivers/*", "drivers"),
    ("shell/*", "shell"),
    ("datafiles/*", "datafiles"),
    ("setup/*", "setup"),
    ("reports/*", "reports"),
    ("tarnic/pkg/zuv880/record/*", "tarnic-app"),
    ("tarnic/pkg/fwupd/*", "tarnic-app"),
    ("tarnic/pkg/*", "tarnic-link"),
    ("tarnic/*", "tarnic-app"),
    ("sillek/app/*", "sillek-app"),
    ("sillek/threads/*", "sillek-app"),
    ("sillek/writers/*", "sillek-app"),
    ("sillek/*", "sillek-card"),
]

# What each level may include besides itself: lower levels, or single
# folders where a program shares code with another. Everything else is
# above it, or belongs to another program.
MAY_INCLUDE = {
    # Toolkit-free stand-ins for the platform; every program links them.
    "platform": [],
    # Link, framework, model, data-file container, dialogs, language, helpers.
    "core": ["platform"],
    # The serial families (ZUV610C, ZUV6x0WxD and what they share).
    "drivers": ["core", "platform"],
    # Start-up, main window, settings, welcome, Dataloggers and Setup views.
    "shell": ["drivers", "core", "platform"],
    # Catalogue, file and time selection, viewer, export.
    "datafiles": ["shell", "drivers", "core", "platform"],
    # Device setup wizards and the families' screens.
    "setup": ["shell", "drivers", "core", "platform"],
    # Setup reports. The ZUV6x0WxD's report reads its time words, display
    # channel numbers and rates with the codes its wizards write them by.
    "reports": ["shell", "drivers", "core", "platform", "drivers/zuv6x0wxd/setup"],
    # ZUV880 support: runs Tarnic as a program, never links it.
    "zuv880": ["reports", "setup", "shell", "drivers", "core", "platform"],
    # Dovrane's start-up puts every part of the program together.
    "dovrane": ["zuv880", "reports", "setup", "datafiles", "shell", "drivers", "core", "platform"],
    # Tarnic: the ZUV880 link and protocol, then the command-line tool.
    "tarnic-link": ["platform"],
    "tarnic-app": ["tarnic-link", "platform"],
    # Sillek: card data model and decoding, then the card-reader program.
    # It carries Dovrane's data-file container and helpers (core) and the
    # module state texts of the ZUV6x0WxD, one source for both programs.
    "sillek-card": ["core", "drivers/zuv6x0wxd/kestate", "platform"],
    "sillek-app": ["sillek-card", "core", "drivers/zuv6x0wxd/kestate", "platform"],
}

QT_INCLUDE = re.compile(r"^\s*#\s*include\s*<(Qt\w*/)?(Q\w+|q\w+\.h)>", re.M)
PROJECT_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+/[^"]+)"', re.M)


def is_qt_folder(folder):
    """Qt may be used in gui/ folders (and their tests)."""
    parts = folder.split("/")
    if parts[0] == "tests":
        parts = parts[1:]
    return "gui" in parts


def place(path):
    for pattern, level in PLACES:
        if path == pattern or fnmatch.fnmatchcase(path, pattern):
            return level
    return None


def may_include(level, path):
    allowed = MAY_INCLUDE[level]
    target = place(path)
    if target == level or target in allowed:
        return True
    return any(path.startswith(a + "/") for a in allowed if "/" in a)


def source_files(root):
    for top in SCANNED_ROOTS:
        for d, subdirs, files in os.walk(os.path.join(root, top)):
            subdirs.sort()
            for f in sorted(files):
                if f.endswith(SOURCE_SUFFIXES):
                    full = os.path.join(d, f)
                    yield os.path.relpath(full, root).replace(os.sep, "/"), full


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def check_sources(root):
    breaches = []
    for rel, full in source_files(root):
        folder = os.path.dirname(rel)
        with open(full, encoding="utf-8", errors="replace") as f:
            text = f.read()
        if not is_qt_folder(folder):
            for m in QT_INCLUDE.finditer(text):
                breaches.append(f"{rel}:{line_of(text, m.start())}: includes <{m.group(1) or ''}{m.group(2)}>, "
                                f"but {folder} is toolkit-free")
        if rel.split("/")[0] not in PRODUCT_ROOTS:
            continue
        level = place(rel)
        if level is None:
            breaches.append(f"{rel}: {folder} has no place in the levels (add it to PLACES)")
            continue
        for m in PROJECT_INCLUDE.finditer(text):
            inc = m.group(1)
            where = f"{rel}:{line_of(text, m.start())}"
            if place(inc) is None:
                breaches.append(f"{where}: includes {inc}, which has no place in the levels")
            elif not is_qt_folder(folder) and is_qt_folder(os.path.dirname(inc)):
                breaches.append(f"{where}: toolkit-free {folder} includes the Qt part {inc}")
            elif not may_include(level, inc):
                breaches.append(f"{where}: {folder} ({level}) includes {inc} ({place(inc)}), "
                                f"which stands above it or belongs to another program")
    return breaches


def read_graph(path):
    """name -> (folder, links, links its users get)."""
    graph = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if len(cols) < 5:
                continue
            name, _type, folder, links, users = cols[:5]
            graph[name] = (folder, split_links(links), split_links(users))
    return graph


def split_links(value):
    out = []
    for item in value.split(";"):
        # $<LINK_ONLY:x> and similar wrappers name x; "::@..." marks the
        # folder a link was added from.
        item = re.sub(r"^\$<[A-Z_]+:(.*)>$", r"\1", item.strip())
        if item and not item.startswith("::@") and not item.startswith("$<"):
            out.append(item)
    return out


def is_qt_link(name):
    return name.startswith("Qt6::") or name.startswith("Qt::")


def check_links(graph):
    breaches = []
    for name, (folder, links, _users) in sorted(graph.items()):
        if folder.split("/")[0] == "bench" or is_qt_folder(folder):
            continue
        # Breadth first through what the users of each linked target get.
        seen = {}
        queue = [(dep, [dep]) for dep in links]
        while queue:
            dep, chain = queue.pop(0)
            if dep in seen:
                continue
            seen[dep] = chain
            if is_qt_link(dep) or (dep in graph and is_qt_folder(graph[dep][0])):
                breaches.append(f"target {name} ({folder}) is toolkit-free but links Qt: "
                                f"{' -> '.join([name] + chain)}")
                break
            if dep in graph:
                queue.extend((d, chain + [d]) for d in graph[dep][2])
    return breaches


def check(root, graph_path):
    for level, allowed in MAY_INCLUDE.items():
        for a in allowed:
            assert "/" in a or a in MAY_INCLUDE, f"MAY_INCLUDE[{level}] names the unknown level {a}"
    return check_sources(root) + check_links(read_graph(graph_path))


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    breaches = check(argv[1], argv[2])
    for b in breaches:
        print(b)
    print(f"{len(breaches)} breach(es) of the floors" if breaches else "the floors hold")
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
