#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the notices of the third-party code inside Qt's libraries.

Usage: qt-notices.py QT_SOURCE OUT_FILE

Qt's source describes every piece of outside code it bundles in a
qt_attribution.json beside it (one entry or a list of them), naming the
licence and the file that holds its text. Code for other platforms is left
out; everything else is kept, since telling which piece ended up in which
Windows library is not worth a missing notice.
"""
import json
import os
import sys

# Folders whose code never reaches the Windows libraries we ship.
OTHER_PLATFORMS = {"android", "wasm", "xcb", "cocoa", "gradle", "dbus",
                   "forkfd", "VulkanMemoryAllocator", "vulkan", "opengl"}


def entries(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f, strict=False)  # some hold raw newlines in strings
    return data if isinstance(data, list) else [data]


def licence_files(entry):
    files = entry.get("LicenseFiles") or entry.get("LicenseFile") or []
    return [files] if isinstance(files, str) else list(files)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    source, out = sys.argv[1], sys.argv[2]
    found = []
    for folder, dirs, files in os.walk(os.path.join(source, "src")):
        dirs[:] = sorted(d for d in dirs if d not in OTHER_PLATFORMS)
        if "qt_attribution.json" in files:
            path = os.path.join(folder, "qt_attribution.json")
            found += [(folder, e) for e in entries(path)]
    if not found:
        sys.exit(f"qt-notices.py: no qt_attribution.json under {source}/src")
    found.sort(key=lambda item: item[1].get("Name", item[1].get("Id", "")).lower())

    with open(out, "w", encoding="utf-8", newline="\r\n") as f:
        f.write("Third-party code in the Qt libraries shipped with this program\n")
        f.write("=" * 62 + "\n\n")
        for folder, e in found:
            name = e.get("Name", e.get("Id", "?"))
            f.write(f"{name}\n{'-' * len(name)}\n")
            for key in ("Version", "License", "Copyright", "Homepage"):
                if e.get(key):
                    f.write(f"{key}: {e[key]}\n")
            for rel in licence_files(e):
                path = os.path.join(folder, rel)
                if not os.path.isfile(path):
                    sys.exit(f"qt-notices.py: {name} names {path}, which is missing")
                with open(path, encoding="utf-8", errors="replace") as text:
                    f.write("\n" + text.read().rstrip() + "\n")
            f.write("\n\n")
    print(f"{out}: {len(found)} notices")


if __name__ == "__main__":
    main()
