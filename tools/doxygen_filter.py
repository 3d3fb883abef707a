#!/usr/bin/env python3
"""Doxygen input filter for the public headers.

The headers are commented in plain C and C++ style: a comment block above a
declaration describes it, a comment after a member on its line describes that
member. This filter hands Doxygen the same text with those comments marked
as documentation (`/**`, `///`, `/**<`, `///<`), so that the headers
themselves stay free of markup. Line numbers are kept.
"""
import re
import sys

TRAILING_BLOCK = re.compile(r"^(\s*\S.*?;\s*|\s*\S.*?,\s*|\s*\S.*?\{\s*)/\*(?![*!])(.*)$")
TRAILING_LINE = re.compile(r"^(\s*\S.*?[;,{]\s*)//(?![/!])(.*)$")


def convert(text):
    out = []
    in_block = False
    for line in text.split("\n"):
        if in_block:
            out.append(line)
            if "*/" in line:
                in_block = False
            continue
        stripped = line.lstrip()
        if stripped.startswith("#"):
            out.append(line)
            continue
        m = TRAILING_BLOCK.match(line)
        if m and not stripped.startswith("/*"):
            out.append(f"{m.group(1)}/**<{m.group(2)}")
            if "*/" not in m.group(2):
                in_block = True
            continue
        m = TRAILING_LINE.match(line)
        if m and not stripped.startswith("//"):
            out.append(f"{m.group(1)}///<{m.group(2)}")
            continue
        if stripped.startswith("/*") and not stripped.startswith(("/**", "/*!")):
            indent = line[: len(line) - len(stripped)]
            out.append(indent + "/**" + stripped[2:])
            if "*/" not in stripped[2:]:
                in_block = True
            continue
        if stripped.startswith("//") and not stripped.startswith(("///", "//!")):
            indent = line[: len(line) - len(stripped)]
            out.append(indent + "///" + stripped[2:])
            continue
        out.append(line)
    return "\n".join(out)


if __name__ == "__main__":
    with open(sys.argv[1], encoding="utf-8") as f:
        sys.stdout.write(convert(f.read()))
