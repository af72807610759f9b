#!/usr/bin/env python3
"""The include graph drawn as rooms: each C++ file belongs to its folder, and every
#include "..." between two folders is an arrow. The layers are declared below, lowest first;
an arrow from a room to a room of a higher layer runs back up, and the script then exits 1.

usage: include_rooms.py [--dot] [ROOT]    (ROOT: the repository, by default this file's ../)
"""

import os
import re
import sys

# Where the C++ of the program lives, from the repository root.
SOURCE_FOLDERS = ["src", "tools", "icons"]
# The include roots the build gives, in the order the compiler tries them after the file's own
# folder (src/CMakeLists of vm_common, icons/ for vm_icon, tools/embed_assets/).
INCLUDE_ROOTS = ["src", "icons", "tools/embed_assets"]
EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".inc")

# The layers, lowest first (after the layers of the design: platform, then net and zip, the
# commands, the shell, the program); each names its rooms (folders, "src/" left out). A room may
# include its own files and those of any lower layer. Rooms that share a layer stay apart, except
# a folder and its own subfolder (zip and its decoders).
LAYERS = [
    ["common"],
    ["platform"],
    ["platform/posix", "platform/windows"],
    ["net", "zip", "zip/decoders"],
    ["mt5", "package"],
    ["commands"],
    ["assets", "icons", "tools/embed_assets"],
    ["url"],
    ["permissions"],
    ["app_context"],
    ["shell"],
    ["shell/services"],
    ["shell/gtk"],
    ["shell/gtk/services"],
    ["app"],
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def room_of(path):
    folder = os.path.dirname(path)
    return folder[len("src/"):] if folder.startswith("src/") else folder


def source_files(root):
    for top in SOURCE_FOLDERS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(EXTENSIONS):
                    yield os.path.relpath(os.path.join(folder, name), root)


def resolve(root, including, target):
    """The repository path of `target` as the compiler finds it, or None (a generated file)."""
    for base in [os.path.dirname(including)] + INCLUDE_ROOTS:
        candidate = os.path.normpath(os.path.join(base, target))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def include_graph(root):
    """{(from_room, to_room): number of includes}, and the includes found nowhere."""
    arrows = {}
    unresolved = []
    for path in source_files(root):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for target in INCLUDE.findall(text):
            found = resolve(root, path, target)
            if found is None:
                unresolved.append((path, target))
                continue
            key = (room_of(path), room_of(found))
            if key[0] != key[1]:
                arrows[key] = arrows.get(key, 0) + 1
    return arrows, unresolved


def layer_index():
    return {room: rank for rank, rooms in enumerate(LAYERS) for room in rooms}


def one_family(a, b):
    return a.startswith(b + "/") or b.startswith(a + "/")


def against_layers(rank, src, dst):
    """How the arrow src -> dst runs against the layers: "back up", "sideways", or None."""
    if src not in rank or dst not in rank:
        return None
    if rank[dst] > rank[src]:
        return "back up"
    if rank[dst] == rank[src] and not one_family(src, dst):
        return "sideways"
    return None


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    arrows, unresolved = include_graph(root)
    rank = layer_index()

    every_room = {room_of(path) for path in source_files(root)}
    rooms = sorted(every_room, key=lambda r: (rank.get(r, -1), r))
    faults = []
    for room in rooms:
        if room not in rank:
            faults.append(f"room {room} is in no layer")
    for (src, dst), count in sorted(arrows.items()):
        way = against_layers(rank, src, dst)
        if way:
            faults.append(f"{src} -> {dst} runs {way} ({count} includes)")

    if "--dot" in argv:
        print("digraph rooms {\n  rankdir=BT;\n  node [shape=box];")
        for (src, dst), count in sorted(arrows.items()):
            colour = ' color="red"' if against_layers(rank, src, dst) else ""
            print(f'  "{src}" -> "{dst}" [label="{count}"{colour}];')
        print("}")
    else:
        for room in reversed(rooms):
            targets = sorted(
                ((dst, n) for (s, dst), n in arrows.items() if s == room),
                key=lambda t: (-rank.get(t[0], -1), t[0]),
            )
            if targets:
                line = ", ".join(f"{dst} ({n})" for dst, n in targets)
                print(f"{room} -> {line}")
            else:
                print(f"{room}")
        for path, target in unresolved:
            print(f'note: {path} includes "{target}", found in no source folder (generated)')

    for fault in faults:
        print(f"error: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
