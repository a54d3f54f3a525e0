#!/usr/bin/env python3
"""The thread-safety pass: clang's thread-safety analysis over a build's units.

Reads the build's compile_commands.json, takes the entries whose source file
lies below one of the given folders, and runs clang on each, syntax only,
with the entry's include paths, definitions and language standard and with
the thread-safety diagnostics (and no others) as errors. The lock
annotations (platform/ThreadSafety.h) are empty for other compilers, so this
pass is where guarded state touched without its lock, a REQUIRES broken or
two locks taken against their order fails the build.

  thread_safety_pass.py --build DIR [--clang C] [--jobs N] FOLDER...
      every unit below the folders must pass.
  thread_safety_pass.py --build DIR [--clang C] --expect-failure --flags-of UNIT FILE...
      each FILE, compiled with the flags of UNIT, must fail with every
      message its "// expect: " lines name (the pass's own test).

A unit that reaches no annotation (no include, direct or through others,
of platform/ThreadSafety.h) has nothing to check and is passed over; the
system headers the others include are read once into a precompiled header. Exits 0 when all went as expected, else 1
with clang's messages.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

CHECKS = ["-fsyntax-only", "-Wno-everything", "-Wthread-safety", "-Wthread-safety-beta",
          "-Werror=thread-safety", "-Werror=thread-safety-beta"]
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
ANNOTATIONS = "platform/ThreadSafety.h"
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s*<([^>]+)>", re.M)
EXPECT = re.compile(r"^// expect: (.+)$", re.M)


def kept_flags(entry):
    """The include paths, definitions and standard of one compile command."""
    arguments = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept = []
    it = iter(arguments[1:])
    for arg in it:
        if arg in ("-I", "-D", "-isystem"):
            kept += [arg, next(it)]
        elif arg.startswith(("-I", "-D", "-std=", "-isystem")):
            kept.append(arg)
    return kept


def project_headers(flags):
    """The headers below the -I folders of the units (the project's own)."""
    for flag in flags:
        if flag.startswith("-I"):
            for root, _, files in os.walk(flag[2:]):
                for name in files:
                    if name.endswith(".h"):
                        yield os.path.join(root, name)


def reaches_annotations(source, flags):
    """Whether source includes the annotations, directly or through the
    project's headers (found in its folder or the -I folders)."""
    folders = [f[2:] for f in flags if f.startswith("-I")]
    seen, todo = set(), [source]
    while todo:
        path = todo.pop()
        with open(path, encoding="utf-8", errors="replace") as f:
            names = QUOTED_INCLUDE.findall(f.read())
        for name in names:
            if name == ANNOTATIONS:
                return True
            for folder in [os.path.dirname(path), *folders]:
                candidate = os.path.realpath(os.path.join(folder, name))
                if os.path.isfile(candidate):
                    if candidate not in seen:
                        seen.add(candidate)
                        todo.append(candidate)
                    break
    return False


def build_pch(clang, flags, sources, folder):
    """A precompiled header of every system header the sources and the
    project's headers include; None when clang cannot build one."""
    names = set()
    for path in list(sources) + list(project_headers(flags)):
        with open(path, encoding="utf-8", errors="replace") as f:
            names.update(n for n in SYSTEM_INCLUDE.findall(f.read()) if not n.startswith("Q"))
    header = os.path.join(folder, "system.h")
    with open(header, "w") as f:
        f.writelines(f"#include <{n}>\n" for n in sorted(names))
    pch = header + ".pch"
    built = subprocess.run([clang, "-x", "c++-header", *flags, "-Wno-everything", header, "-o", pch],
                           capture_output=True, text=True)
    return pch if built.returncode == 0 else None


def run_clang(clang, flags, pch, source, directory):
    pch_flags = ["-include-pch", pch] if pch else []
    result = subprocess.run([clang, *CHECKS, *pch_flags, *flags, source], cwd=directory, capture_output=True,
                            text=True)
    return result.returncode, result.stdout + result.stderr


def judge_expected_failure(source, code, output):
    """What is wrong with a unit that must fail; empty when it failed as it should."""
    with open(source, encoding="utf-8") as f:
        expected = EXPECT.findall(f.read())
    if not expected:
        return f"{source}: names no '// expect: ' message"
    missing = [e for e in expected if e not in output]
    if code == 0 or missing:
        return f"{source}: expected {missing or 'a failure'}, clang said:\n{output or 'nothing'}"
    return ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the build folder with compile_commands.json")
    parser.add_argument("--clang", default="clang++")
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    parser.add_argument("--expect-failure", action="store_true")
    parser.add_argument("--flags-of", help="with --expect-failure: the unit whose flags the files take")
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()

    with open(os.path.join(args.build, "compile_commands.json")) as f:
        commands = json.load(f)
    units = {}  # source -> (flags, directory)
    if args.expect_failure:
        model = next(e for e in commands if os.path.realpath(e["file"]) == os.path.realpath(args.flags_of))
        for path in args.paths:
            units[os.path.realpath(path)] = (kept_flags(model), model["directory"])
    else:
        folders = [os.path.realpath(p) + os.sep for p in args.paths]
        for entry in commands:
            source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
            if any(source.startswith(f) for f in folders):
                units.setdefault(source, (kept_flags(entry), entry["directory"]))
        passed_over = [s for s, (f, _) in units.items() if not reaches_annotations(s, f)]
        for source in passed_over:
            del units[source]
        print(f"thread-safety pass: {len(passed_over)} units reach no lock annotation")
    if not units:
        print("thread-safety pass: no annotated unit below " + " ".join(args.paths))
        return 1

    failed = 0
    with tempfile.TemporaryDirectory() as scratch:
        pchs = {}  # one per set of flags
        for flags in {tuple(f) for f, _ in units.values()}:
            folder = os.path.join(scratch, str(len(pchs)))
            os.mkdir(folder)
            pchs[flags] = build_pch(args.clang, list(flags),
                                    [s for s, (f, _) in units.items() if tuple(f) == flags], folder)

        def check(item):
            source, (flags, directory) = item
            return (source, *run_clang(args.clang, flags, pchs[tuple(flags)], source, directory))

        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            for source, code, output in pool.map(check, sorted(units.items())):
                problem = judge_expected_failure(source, code, output) if args.expect_failure else (
                    output if code != 0 else "")
                if problem:
                    failed += 1
                    print(problem)
    print(f"thread-safety pass: {len(units) - failed} of {len(units)} units as expected")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
