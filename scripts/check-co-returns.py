#!/usr/bin/env python3
"""Fails on a `co_return` that QCoro would move out of an lvalue.

QCoro's task promise takes the operand of `co_return` through a forwarding
`return_value(U&&)` that does `mValue = std::move(value)`. A `co_return` of a local
variable or a by-value parameter is moved anyway (the language treats it as an rvalue),
but any other non-const lvalue (a member, a container element, an iterator's target,
a captured state's field, a reference, what a function returns by reference) binds
there as `U&` and is moved from: the name keeps an emptied value after the coroutine
ends. Such an operand must be an explicit copy (or an explicit std::move where the move
is wanted).

How it decides: the compiler does. Every unit of the build's compile_commands.json that
reaches a `co_return` (its sources, or a header of ours they include) is compiled with
-fsyntax-only against a copy of QCoro's headers in which the promise gets one more,
deleted, overload of return_value for a non-const lvalue, more constrained than the
moving one, so overload resolution picks it exactly where the real build moves from an
lvalue. Each such `co_return` is then a "use of deleted function" error at its own line,
template instantiations included; nothing else changes, so there is no false alarm from
the check itself. The units are the build's own, with its flags (the precompiled header
is built again over the copied headers). The cost is a syntax-only compile of those
units: about a quarter of a clean build's CPU time.

  scripts/check-co-returns.py [build-dir]     (default: build; built by the caller)
"""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The moving overload as QCoro 0.8 writes it; the deleted one goes right after it.
MOVING_OVERLOAD = re.compile(
    r"(template<typename U> requires QCoro::concepts::constructible_from<T, U>\s*"
    r"void return_value\(U &&value\) noexcept \{\s*mValue = std::move\(value\);\s*\})")
REFUSED_OVERLOAD = (
    "\n\n    template<typename U> requires QCoro::concepts::constructible_from<T, U> &&\n"
    "        (std::is_lvalue_reference_v<U> && !std::is_const_v<std::remove_reference_t<U>>)\n"
    "    void return_value(U &&value) noexcept = delete; // co_return of an lvalue: copy it\n")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
DELETED_USE = re.compile(r"^(/[^:\s]+):(\d+):\d+: error: use of deleted function .*return_value", re.M)


def arguments(entry):
    return shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])


def include_dirs(args):
    """The -I and -isystem folders of a command, in order."""
    dirs = []
    for i, a in enumerate(args):
        if a in ("-I", "-isystem") and i + 1 < len(args):
            dirs.append(args[i + 1])
        elif a.startswith("-isystem") and len(a) > len("-isystem"):
            dirs.append(a[len("-isystem"):])
        elif a.startswith("-I") and len(a) > 2:
            dirs.append(a[2:])
    return dirs


def qcoro_root(args):
    return next((d for d in include_dirs(args) if os.path.isfile(os.path.join(d, "qcoro", "qcorotask.h"))), None)


def refusing_copy(real_root, build):
    """A copy of QCoro's include folder whose task promise refuses to move from an lvalue."""
    copy = os.path.join(build, "co-return-check", "qcoro6")
    if os.path.isdir(copy):
        shutil.rmtree(copy)
    shutil.copytree(real_root, copy)
    task = os.path.join(copy, "qcoro", "qcorotask.h")
    with open(task, encoding="utf-8") as f:
        text = f.read()
    patched, count = MOVING_OVERLOAD.subn(lambda m: m.group(1) + REFUSED_OVERLOAD, text)
    if count != 1:
        sys.exit("co_return check: " + task + " no longer has QCoro 0.8's moving return_value(U&&); "
                 "see whether co_return of an lvalue still moves, and update this check")
    with open(task, "w", encoding="utf-8") as f:
        f.write(patched)
    return copy


def reaches_co_return(source, dirs, memo):
    """Whether the file, or a header of ours it includes (transitively), holds a co_return."""
    if source in memo:
        return memo[source]
    memo[source] = False
    try:
        with open(source, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return False
    found = "co_return" in text
    if not found:
        for name in INCLUDE.findall(text):
            for base in [os.path.dirname(source)] + dirs:
                candidate = os.path.normpath(os.path.join(base, name))
                if os.path.isfile(candidate):
                    if candidate.startswith(ROOT + os.sep) and reaches_co_return(candidate, dirs, memo):
                        found = True
                    break
            if found:
                break
    memo[source] = found
    return found


def remapped(args, real_root, copy_root):
    out = []
    for a in args:
        if a == real_root or a.startswith(real_root + os.sep):
            a = copy_root + a[len(real_root):]
        elif a.startswith("-isystem" + real_root):
            a = "-isystem" + copy_root + a[len("-isystem") + len(real_root):]
        out.append(a)
    return out


def without(args, flags_with_value, flags=()):
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
        elif a in flags_with_value:
            skip = True
        elif a not in flags:
            out.append(a)
    return out


def refusing_pch(entry, real_root, copy_root, check_dir):
    """The precompiled header built again over the copied QCoro headers: (header, command)."""
    args = arguments(entry)
    header = args[args.index("-include") + 1]
    folder = os.path.join(check_dir, "pch", os.path.basename(os.path.dirname(header)))
    os.makedirs(folder, exist_ok=True)
    copy = os.path.join(folder, os.path.basename(header))
    shutil.copyfile(header, copy)
    if os.path.exists(copy + ".gch"):
        os.remove(copy + ".gch")
    command = without(remapped(args, real_root, copy_root), ("-o", "-include", "-x"), ("-c", entry["file"]))
    return header, copy, command + ["-x", "c++-header", copy, "-o", copy + ".gch"]


def checked_command(entry, real_root, copy_root, pch_copies):
    args = remapped(arguments(entry), real_root, copy_root)
    out = []
    skip = False
    for i, a in enumerate(args):
        if skip:
            skip = False
        elif a == "-o":
            skip = True
        elif a == "-include" and i + 1 < len(args) and args[i + 1] in pch_copies:
            out += [a, pch_copies[args[i + 1]]]
            skip = True
        elif a != "-c":
            out.append(a)
    return out + ["-fsyntax-only"]


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    pch_entries = [e for e in entries if e["file"].endswith("cmake_pch.hxx.cxx")]
    entries = [e for e in entries if not e["file"].endswith("cmake_pch.hxx.cxx")]
    real_root = next((r for r in (qcoro_root(arguments(e)) for e in entries) if r), None)
    if real_root is None:
        sys.exit("co_return check: no unit of the build includes QCoro's headers")
    copy_root = refusing_copy(real_root, build)
    # Without the precompiled header each unit would parse Qt and GoogleTest anew; built
    # once more over the copied headers it costs one parse.
    pch_copies = {}
    for e in pch_entries:
        header, copy, command = refusing_pch(e, real_root, copy_root, os.path.dirname(copy_root))
        # Where it cannot be built, the units parse the copied header's text instead.
        subprocess.run(command, cwd=e["directory"], capture_output=True, text=True)
        pch_copies[header] = copy

    memo = {}
    units = []
    for e in entries:
        args = arguments(e)
        if reaches_co_return(e["file"], include_dirs(args), memo):
            units.append(e)

    def run(entry):
        return subprocess.run(checked_command(entry, real_root, copy_root, pch_copies), cwd=entry["directory"],
                              capture_output=True, text=True)

    jobs = int(os.environ.get("JOBS", os.cpu_count() or 1))
    sites = set()
    broken = []
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for entry, result in zip(units, pool.map(run, units)):
            found = DELETED_USE.findall(result.stderr)
            sites.update((os.path.relpath(path, ROOT) if path.startswith(ROOT) else path, int(line))
                         for path, line in found)
            if result.returncode != 0 and not found:
                broken.append((entry["file"], result.stderr))
    for path, err in broken:
        print("co_return check: " + path + " did not compile for the check:\n" + err[-4000:], file=sys.stderr)
    for path, line in sorted(sites):
        print(f"{path}:{line}: co_return moves from this lvalue; return a copy (or std::move it where the move is meant)")
    if sites or broken:
        print(f"co_return check: {len(sites)} co_return(s) move from an lvalue", file=sys.stderr)
        return 1
    print(f"co_return check: {len(units)} units, no co_return moves from an lvalue")
    return 0


if __name__ == "__main__":
    sys.exit(main())
