#!/usr/bin/env python3
"""Checks that the build's links follow the layer table of docs/architecture.md.

Each row of the table is a layer, foundation first; its folders are the backticked
paths ending in "/" in its "folders" column. A library belongs to the layer of the
longest listed folder that holds its CMakeLists.txt. A library may link libraries of its
own layer and of the layers before it; a link to a later layer is upward and fails the
check. Libraries outside every listed folder are reported too (the table should name
their folder). Test, benchmark and fuzz executables are not checked: they sit beside what
they test and may link anything below it; nor are the precompiled headers' hosts.

  scripts/check-layers.py [build-dir]     (default: build; configured by the caller)

Reads the links from CMake's file API, so it sees exactly what the build links: the reply
the last configure left (./test asks for it before configuring), or, where there is none as new as
the build folder's cache, from cmake re-run on a query written here.
"""

import json
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE_ROW = re.compile(r"^\|\s*([^|]+?)\s*\|\s*([^|]*)\|")
FOLDER = re.compile(r"`([A-Za-z0-9_./-]+/)`")


def layers_from_table():
    layers = []
    in_table = False
    with open(os.path.join(ROOT, "docs", "architecture.md"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("| layer |"):
                in_table = True
                continue
            if in_table and line.startswith("|---"):
                continue
            if in_table and not line.startswith("|"):
                break
            if in_table:
                m = TABLE_ROW.match(line)
                if m:
                    layers.append((m.group(1), FOLDER.findall(m.group(2))))
    return layers


def library_links(build):
    reply = os.path.join(build, ".cmake", "api", "v1", "reply")

    def newest_index():
        names = [n for n in os.listdir(reply) if n.startswith("index-")] if os.path.isdir(reply) else []
        return max(names) if names else None

    index = newest_index()
    cache = os.path.getmtime(os.path.join(build, "CMakeCache.txt"))
    if index is None or os.path.getmtime(os.path.join(reply, index)) < cache:
        query = os.path.join(build, ".cmake", "api", "v1", "query", "codemodel-v2")
        os.makedirs(os.path.dirname(query), exist_ok=True)
        open(query, "w").close()
        subprocess.run(["cmake", build], check=True, stdout=subprocess.DEVNULL)
        index = newest_index()
    with open(os.path.join(reply, index), encoding="utf-8") as f:
        codemodel = json.load(f)["reply"]["codemodel-v2"]["jsonFile"]
    with open(os.path.join(reply, codemodel), encoding="utf-8") as f:
        config = json.load(f)["configurations"][0]
    targets = {}
    for ref in config["targets"]:
        with open(os.path.join(reply, ref["jsonFile"]), encoding="utf-8") as f:
            targets[ref["id"]] = json.load(f)
    libs = {}
    generated = re.compile(r"_(resources_\d+|qmlcache|qmltyperegistration|autogen\w*)$")
    for t in targets.values():
        if generated.search(t["name"]):
            continue  # a QML module's or Qt's generated parts: checked as their module
        if t["type"] not in ("STATIC_LIBRARY", "SHARED_LIBRARY", "OBJECT_LIBRARY", "EXECUTABLE"):
            continue
        deps = [targets[d["id"]]["name"] for d in t.get("dependencies", []) if d["id"] in targets]
        deps = [d for d in deps if targets_by_name(targets, d)["type"] != "UTILITY" and not generated.search(d)]
        libs[t["name"]] = (t["type"], t["paths"]["source"], deps)
    return libs


def targets_by_name(targets, name):
    for t in targets.values():
        if t["name"] == name:
            return t
    return {"type": "UTILITY"}


def layer_of(folder, layers):
    best = None
    for index, (_, prefixes) in enumerate(layers):
        for p in prefixes:
            if (folder + "/").startswith(p) and (best is None or len(p) > best[1]):
                best = (index, len(p))
    return None if best is None else best[0]


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    layers = layers_from_table()
    libs = library_links(os.path.abspath(build))
    failures = []
    checked = {}
    for name, (kind, folder, _) in libs.items():
        if kind == "EXECUTABLE" or "/tests" in "/" + folder or folder.split("/")[0] in ("bench", "fuzz", "tools", "testkit"):
            continue
        if name.startswith("station_pch_"):
            continue  # a precompiled header's host (cmake/station.cmake): no code of its own
        layer = layer_of(folder, layers)
        if layer is None:
            failures.append(f"{name} ({folder}/) lies in no folder of the layer table")
            continue
        checked[name] = layer
    for name, layer in sorted(checked.items()):
        for dep in libs[name][2]:
            if dep in checked and checked[dep] > layer:
                failures.append(f"{name} ({layers[layer][0]}) links {dep} ({layers[checked[dep]][0]}), a later layer")
    for f in failures:
        print("layers: " + f)
    print(f"layers: {len(checked)} libraries in {len(layers)} layers, {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
