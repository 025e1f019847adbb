#!/usr/bin/env python3
"""Checks the include graph of src/ against the layering of docs/architecture.md.

Usage: scripts/check-layers.py [SRC_DIR]     (exit status 1 and one line per finding on a breach)

- A core file (anything outside gui/ and the subsystems' ui/ folders, and not app/main.cpp)
  includes no Qt header and nothing from gui/ or a ui/ folder.
- No include runs from a lower layer to a higher one.
- No subsystem includes another subsystem's ui/; only app/, which wires the windows together, may.
"""
import pathlib
import re
import sys

# Layer of each top folder of src/, lowest first; folders of one layer may include each other.
LAYERS = {
    "common": 0,
    "lang": 1,
    "gui": 2,  # shared widgets and Qt services: only windows and other Qt code include them
    "compiler": 3,
    "knx": 4, "lorawan": 4, "pargen": 4, "update": 4,  # the document subsystems
    "interop": 5, "dataarray": 5, "twin": 5,
    "app": 6,
}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^(Q[A-Za-z0-9]*|Qt[A-Za-z0-9]*/.*|q[a-z0-9_]*\.h)$")


def is_gui(rel):
    parts = rel.parts
    return parts[0] == "gui" or (len(parts) > 2 and parts[1] == "ui") or rel.as_posix() == "app/main.cpp"


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    findings = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        rel = path.relative_to(src)
        if len(rel.parts) < 2:
            continue
        own = rel.parts[0]
        if own not in LAYERS:
            findings.append(f"{rel}: folder '{own}' has no layer (add it to scripts/check-layers.py)")
            continue
        gui = is_gui(rel)
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, target = match.groups()
            where = f"{rel}:{number}: {target}"
            if kind == "<":
                if not gui and QT_HEADER.match(target):
                    findings.append(f"{where}: a core file includes a Qt header")
                continue
            parts = pathlib.PurePosixPath(target).parts
            if len(parts) < 2 or parts[0] not in LAYERS:
                continue
            other = parts[0]
            other_ui = other == "gui" or (len(parts) > 2 and parts[1] == "ui")
            if other_ui and not gui:
                findings.append(f"{where}: a core file includes a window or Qt service")
            elif LAYERS[other] > LAYERS[own]:
                findings.append(f"{where}: '{own}' includes the higher layer '{other}'")
            elif other_ui and other not in (own, "gui") and own != "app":
                findings.append(f"{where}: '{own}' includes another subsystem's ui/")
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
