#!/usr/bin/env python3
"""Each folder of src/ includes only its own folder and the folders below it;
the engine and the analysis library include no Qt header.

    check_layers.py SRC_DIR

The build enforces the same rule with one include tree per library; this
check names the offending line.
"""
import pathlib
import re
import sys

ENGINE = ["state", "machine", "reports", "runs"]
ALLOWED = {
    "state": ["state"],
    "machine": ["state", "machine"],
    "reports": ["state", "machine", "reports"],
    "runs": ENGINE,
    "analysis": ENGINE + ["analysis"],
    "jobs": ENGINE + ["analysis", "jobs"],
    "cli": ENGINE + ["analysis", "jobs", "cli"],
    # The two programs share jobs/, never each other.
    "mpi": ENGINE + ["analysis", "jobs", "mpi"],
    # The window's analysis windows run the tool's jobs, so the figures are
    # the tool's, and draw them as the chart program does.
    "ui": ENGINE + ["analysis", "jobs", "chart", "ui"],
    "app": ENGINE + ["analysis", "jobs", "chart", "ui", "app"],
    "chart": ["state", "chart"],
}
QT_ALLOWED = {"ui", "app", "chart"}

LOCAL = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')
SYSTEM = re.compile(r"^\s*#\s*include\s+<(Q[A-Za-z]*)")


def main() -> int:
    src = pathlib.Path(sys.argv[1])
    problems = []
    folders = sorted(p.name for p in src.iterdir() if p.is_dir())
    for folder in folders:
        if folder not in ALLOWED:
            problems.append(f"{folder}/: a folder without a place among the layers")
            continue
        for path in sorted((src / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for n, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                where = f"{path.relative_to(src)}:{n}"
                m = LOCAL.match(line)
                if m and m.group(1) not in ALLOWED[folder]:
                    problems.append(f"{where}: {folder}/ includes {m.group(1)}/")
                m = SYSTEM.match(line)
                if m and folder not in QT_ALLOWED:
                    problems.append(f"{where}: {folder}/ includes Qt ({m.group(1)})")
    for p in problems:
        print(p)
    if not problems:
        print(f"layers: {len(folders)} folders, every include runs downwards")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
