#!/usr/bin/env python3
"""The tool's manual page and shell completions, made from its own --help.

Runs `korvane --help` and `korvane COMMAND --help` for every command the
first lists, so the manual page and the completions say what --help says
and cannot disagree with it. Writes:

    OUT/man/man1/korvane.1                      the manual page, every command
    OUT/bash-completion/completions/korvane     bash completion
    OUT/zsh/vendor-completions/_korvane         zsh completion

Usage: cli_docs.py KORVANE_EXECUTABLE OUT_DIR VERSION
"""
import re
import subprocess
import sys
from pathlib import Path

SECTION = re.compile(r"^(Positionals|Options|Subcommands|Examples):\s*$")
CHOICES = re.compile(r":\{([^}]*)\}")


def helptext(exe, *args):
    return subprocess.run([exe, *args, "--help"], check=True, capture_output=True, text=True).stdout


def parse(text):
    """(summary, usage, sections) where sections maps a name to entries
    (head, description) or, for Examples and free text, lines."""
    lines = text.rstrip("\n").split("\n")
    summary = lines[0].strip()
    usage = ""
    sections = {"Positionals": [], "Options": [], "Subcommands": [], "Examples": [], "Notes": []}
    current = "Notes"
    for line in lines[1:]:
        if line.startswith("Usage:"):
            usage = line[len("Usage:"):].strip()
            continue
        m = SECTION.match(line)
        if m:
            current = m.group(1)
            continue
        if current == "Examples":
            if line.strip():
                sections[current].append(line.strip())
            continue
        if current == "Notes":
            if line.strip():
                sections[current].append(line.rstrip())
            continue
        if line.startswith("  ") and not line.startswith("   "):
            body = line[2:]
            parts = re.split(r"\s{2,}", body, maxsplit=1)
            sections[current].append([parts[0].strip(), parts[1].strip() if len(parts) > 1 else ""])
        elif line.strip() and not line.startswith(" "):
            # Free text after the options (a table of defaults): kept as written.
            current = "Notes"
            sections["Notes"].append(line.rstrip())
        elif line.strip() and sections[current]:
            entry = sections[current][-1]
            entry[1] = (entry[1] + " " + line.strip()).strip()
    return summary, usage, sections


def flags(head):
    """The option names of an entry's head ('-o,--output TEXT ...')."""
    first = head.split(" ")[0]
    return [f for f in first.split(",") if f.startswith("-")]


def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return re.sub(r"^([.'])", r"\\&\1", text)


def man_page(exe, version):
    summary, usage, top = parse(helptext(exe))
    commands = [name for name, _ in top["Subcommands"]]
    out = [f'.TH KORVANE 1 "" "korvane {version}" "User Commands"', ".SH NAME",
           roff(f"korvane - {summary.split(': ', 1)[-1]}"), ".SH SYNOPSIS", ".B korvane",
           roff("[--help] [--version] COMMAND [OPTIONS] [FILE...]"), ".SH DESCRIPTION",
           roff(summary + "."), ".PP", roff("Commands:")]
    for name, desc in top["Subcommands"]:
        out += [".TP", f".B {name}", roff(desc)]
    for name in commands:
        csummary, cusage, sec = parse(helptext(exe, name))
        out += [f".SH COMMAND: {name.upper()}", roff(csummary + "."), ".PP", ".B Usage:", roff(cusage)]
        for title in ("Positionals", "Options"):
            if sec[title]:
                out += [".SS " + title]
                for head, desc in sec[title]:
                    out += [".TP", ".B " + roff(head), roff(desc)]
        if sec["Examples"]:
            out += [".SS Examples", ".nf"] + [roff(e) for e in sec["Examples"]] + [".fi"]
        if sec["Notes"]:
            out += [".PP", ".nf"] + [roff(n) for n in sec["Notes"]] + [".fi"]
    out += [".SH EXIT STATUS", roff("0 on success, 1 for bad data (a file that cannot be read or is refused), "
                                    "2 for a bad request (an unknown option or a value out of range)."),
            ".SH SEE ALSO", roff("The guides in the documentation: guide-cli.md (the tool), denoising.md "
                                 "(which method when).")]
    return "\n".join(out) + "\n", commands


def option_table(exe, commands):
    """Per command: its flags, and per flag the words it takes (if a set)."""
    table = {}
    for name in commands:
        _, _, sec = parse(helptext(exe, name))
        opts = {}
        for head, desc in sec["Options"]:
            words = []
            m = CHOICES.search(head)
            if m:
                words = [w.strip() for w in m.group(1).split(",") if w.strip()]
            for f in flags(head):
                opts[f] = words
        table[name] = opts
    return table


def method_words(exe):
    """The method names the denoise command's --method text lists."""
    _, _, sec = parse(helptext(exe, "denoise"))
    for head, desc in sec["Options"]:
        if "--method" in flags(head):
            found = []
            for part in re.findall(r"for (?:series|images) ([a-z0-9, ]+)", desc):
                found += [w.strip() for w in part.split(",") if re.fullmatch(r"[a-z0-9]+", w.strip())]
            return sorted(set(found))
    return []


def bash_completion(commands, table, methods):
    lines = ["# bash completion for korvane (made from its --help)", "_korvane() {",
             "    local cur prev cmd",
             '    cur="${COMP_WORDS[COMP_CWORD]}"', '    prev="${COMP_WORDS[COMP_CWORD-1]}"',
             '    cmd="${COMP_WORDS[1]}"',
             "    if [ \"$COMP_CWORD\" -eq 1 ]; then",
             f'        COMPREPLY=( $(compgen -W "{" ".join(commands)} --help --version" -- "$cur") )',
             "        return", "    fi", '    case "$cmd" in']
    for name in commands:
        opts = table[name]
        lines.append(f"    {name})")
        lines.append('        case "$prev" in')
        for flag, words in opts.items():
            if words:
                lines.append(f'            {flag}) COMPREPLY=( $(compgen -W "{" ".join(words)}" -- "$cur") ); return ;;')
        if "--method" in opts and methods:
            lines.append(f'            -m|--method) COMPREPLY=( $(compgen -W "{" ".join(methods)}" -- "$cur") ); return ;;')
        if "--wavelet" in opts or name == "wavelets":
            pat = "-w|--wavelet" if "--wavelet" in opts else "wavelets"
            lines.append(f'            {pat}) COMPREPLY=( $(compgen -W "$(korvane wavelets 2>/dev/null | '
                         "awk 'NR > 1 {print $1}')\" -- \"$cur\") ); return ;;")
        lines.append("        esac")
        lines.append('        if [[ "$cur" == -* ]]; then')
        lines.append(f'            COMPREPLY=( $(compgen -W "{" ".join(opts)}" -- "$cur") ); return')
        lines.append("        fi ;;")
    lines += ["    esac", '    COMPREPLY=( $(compgen -f -- "$cur") )', "}",
              "complete -o filenames -o bashdefault -F _korvane korvane", ""]
    return "\n".join(lines)


def zsh_completion(commands, table, methods, descriptions):
    lines = ["#compdef korvane", "# zsh completion for korvane (made from its --help)", "_korvane() {",
             "  local -a commands", "  commands=("]
    for name in commands:
        lines.append(f"    '{name}:{descriptions.get(name, '').replace(chr(39), '')}'")
    lines += ["  )", "  if (( CURRENT == 2 )); then", "    _describe 'command' commands", "    return", "  fi",
              "  case ${words[2]} in"]
    for name in commands:
        lines.append(f"    {name})")
        specs = []
        for flag, words in table[name].items():
            if words:
                specs.append(f"'{flag}[]:value:({' '.join(words)})'")
            elif flag in ("-m", "--method") and methods:
                specs.append(f"'{flag}[]:method:({' '.join(methods)})'")
            elif flag in ("-w", "--wavelet"):
                specs.append(f"'{flag}[]:wavelet:($(korvane wavelets 2>/dev/null | awk \"NR > 1 {{print \\$1}}\"))'")
            else:
                specs.append(f"'{flag}[]'")
        specs.append("'*:file:_files'")
        lines.append("      _arguments -s " + " ".join(specs) + " ;;")
    lines += ["  esac", "}", '_korvane "$@"', ""]
    return "\n".join(lines)


def main():
    exe, out, version = sys.argv[1], Path(sys.argv[2]), sys.argv[3]
    page, commands = man_page(exe, version)
    if not commands:
        raise SystemExit("cli_docs: `korvane --help` lists no command")
    table = option_table(exe, commands)
    methods = method_words(exe)
    _, _, top = parse(helptext(exe))
    descriptions = {name: desc for name, desc in top["Subcommands"]}
    targets = {out / "man/man1/korvane.1": page,
               out / "bash-completion/completions/korvane": bash_completion(commands, table, methods),
               out / "zsh/vendor-completions/_korvane": zsh_completion(commands, table, methods, descriptions)}
    for path, text in targets.items():
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


if __name__ == "__main__":
    main()
