#!/usr/bin/env python3
"""Runs the examples of the documentation, so that they cannot go stale.

An example is a fenced code block (```sh, ```python, ```c or ```cpp) that
follows a line `<!-- example -->` in README.md or a page of docs/. Each runs
in a fresh temporary folder holding a link to the source tree's data/:

- sh: under `bash -euo pipefail`, with the build's bin/ first on PATH;
- python: by the interpreter given, with the build's package first on PYTHONPATH;
- c, cpp: compiled against include/ and the build's libkorvane, then run.

Every example must exit with status 0. Usage:

    doc_examples.py --source DIR --build DIR [--python EXE] [--cc CC] [--cxx CXX]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

MARK = "<!-- example -->"
FENCE = re.compile(r"^```(\w+)\s*$")


def examples(path):
    """(language, first line, text) of every marked block of a Markdown file."""
    lines = path.read_text(encoding="utf-8").split("\n")
    found = []
    i = 0
    while i < len(lines):
        if lines[i].strip() == MARK:
            j = i + 1
            while j < len(lines) and not lines[j].strip():
                j += 1
            m = FENCE.match(lines[j]) if j < len(lines) else None
            if not m:
                raise SystemExit(f"{path}:{i + 1}: {MARK} is not followed by a fenced code block")
            k = j + 1
            while k < len(lines) and lines[k].strip() != "```":
                k += 1
            if k == len(lines):
                raise SystemExit(f"{path}:{j + 1}: the code block does not end")
            found.append((m.group(1), j + 2, "\n".join(lines[j + 1:k]) + "\n"))
            i = k
        i += 1
    return found


def run(language, text, source, build, args, where):
    env = dict(os.environ)
    env["PATH"] = str(build / "bin") + os.pathsep + env.get("PATH", "")
    env["PYTHONPATH"] = str(build / "python") + os.pathsep + env.get("PYTHONPATH", "")
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    with tempfile.TemporaryDirectory(prefix="korvane-doc-") as tmp:
        tmp = Path(tmp)
        (tmp / "data").symlink_to(source / "data")
        if language == "sh":
            command = ["bash", "-euo", "pipefail", "-c", text]
        elif language == "python":
            command = [args.python, "-c", text]
        elif language in ("c", "cpp"):
            src = tmp / ("example." + language)
            src.write_text(text)
            compiler = args.cc if language == "c" else args.cxx
            standard = "-std=c11" if language == "c" else "-std=c++20"
            exe = tmp / "example"
            build_cmd = [compiler, standard, "-Wall", "-Wextra", "-Werror", f"-I{source / 'include'}", str(src),
                         f"-L{build / 'lib'}", f"-Wl,-rpath,{build / 'lib'}", "-lkorvane", "-o", str(exe)]
            if language == "c":
                build_cmd.append("-lm")
            made = subprocess.run(build_cmd, capture_output=True, text=True)
            if made.returncode != 0:
                return f"{where}: does not compile:\n{made.stderr}"
            command = [str(exe)]
        else:
            return None
        done = subprocess.run(command, cwd=tmp, env=env, capture_output=True, text=True, timeout=300)
        if done.returncode != 0:
            return f"{where}: exited with status {done.returncode}:\n{done.stdout}{done.stderr}"
    return ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", required=True, type=Path)
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--python", default="/usr/bin/python3" if Path("/usr/bin/python3").exists() else sys.executable)
    parser.add_argument("--cc", default="cc")
    parser.add_argument("--cxx", default="c++")
    args = parser.parse_args()
    source, build = args.source.resolve(), args.build.resolve()
    pages = [source / "README.md"] + sorted((source / "docs").glob("**/*.md"))
    ran = failed = 0
    for page in pages:
        for language, line, text in examples(page):
            where = f"{page.relative_to(source)}:{line} ({language})"
            outcome = run(language, text, source, build, args, where)
            if outcome is None:
                print(f"{where}: no runner for this language", file=sys.stderr)
                failed += 1
            elif outcome:
                print(outcome, file=sys.stderr)
                failed += 1
            else:
                ran += 1
                print(f"ok {where}")
    if ran + failed == 0:
        print("no example found", file=sys.stderr)
        return 1
    print(f"{ran} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
