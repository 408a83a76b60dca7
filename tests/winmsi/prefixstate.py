#!/usr/bin/env python3
"""prefixstate.py snapshot PREFIX OUT: writes the state of a stopped Wine prefix into OUT, one
entry a line, sorted: every file and folder under it ("file PATH", "folder PATH") and every
registry key and value of its registry files ("reg FILE [KEY]", "reg FILE [KEY] VALUE"), without
the times Wine stamps on keys.

prefixstate.py compare BEFORE AFTER LEFT_OUT: the entries that differ between two snapshots.
Each that matches a pattern of LEFT_OUT (one a line, "REGEX # why"; lines starting with # are
comments) is left out, counted under its pattern; the rest are printed, and then the status is 1.
"""
import os
import re
import sys


def registry_entries(path, name):
    entries = []
    key = None
    pending = ""
    with open(path, encoding="utf-8", errors="surrogateescape") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if pending:
                line = pending + line.lstrip()
                pending = ""
            if line.endswith("\\") and key is not None and not line.startswith("["):
                pending = line[:-1]
                continue
            if line.startswith("["):
                # [Software\\Classes\\X] 1798206492: the number is the key's time of writing.
                key = line[: line.rindex("]") + 1]
                entries.append(f"reg {name} {key}")
            elif key is not None and line and not line.startswith("#time="):
                entries.append(f"reg {name} {key} {line}")
    return entries


def snapshot(prefix, out):
    entries = []
    for folder, folders, files in os.walk(prefix):
        relative = os.path.relpath(folder, prefix)
        for child in folders:
            entries.append("folder " + os.path.normpath(os.path.join(relative, child)))
        for child in files:
            entries.append("file " + os.path.normpath(os.path.join(relative, child)))
    for name in sorted(os.listdir(prefix)):
        if name.endswith(".reg"):
            entries += registry_entries(os.path.join(prefix, name), name)
    with open(out, "w", encoding="utf-8", errors="surrogateescape") as written:
        for entry in sorted(set(entries)):
            written.write(entry + "\n")


def compare(before_path, after_path, left_out_path):
    def read(path):
        with open(path, encoding="utf-8", errors="surrogateescape") as lines:
            return set(line.rstrip("\n") for line in lines)

    patterns = []
    with open(left_out_path, encoding="utf-8") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            regex, _, why = line.partition(" # ")
            patterns.append((re.compile(regex.strip()), why.strip(), [0]))
    before, after = read(before_path), read(after_path)
    unexplained = []
    for sign, entries in (("-", before - after), ("+", after - before)):
        for entry in sorted(entries):
            for regex, _, count in patterns:
                if regex.search(entry):
                    count[0] += 1
                    break
            else:
                unexplained.append(f"{sign} {entry}")
    for regex, why, count in patterns:
        if count[0]:
            print(f"  left out: {count[0]} entries, {why}")
    for entry in unexplained:
        print(f"  differs: {entry}")
    return 1 if unexplained else 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "snapshot":
        snapshot(sys.argv[2], sys.argv[3])
        sys.exit(0)
    if len(sys.argv) == 5 and sys.argv[1] == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3], sys.argv[4]))
    sys.exit(__doc__)
