#!/usr/bin/env bash
# The manual page and the completions made from the tool's --help: the page
# renders without a warning and names every command and option that --help
# shows; bash completes commands, options and their words.
#   check_cli_docs.sh BUILD_DIR
set -euo pipefail
build=$1
tool=$build/bin/korvane
page=$build/share/man/man1/korvane.1
comp=$build/share/bash-completion/completions/korvane
status=0
if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z "$page" 2>&1 || true)
  [ -z "$warnings" ] || { echo "the manual page has warnings: $warnings"; status=1; }
fi
text=$(sed 's/\\-/-/g; s/\\e/\\/g' "$page")
for cmd in $("$tool" --help | awk '/^Subcommands:/ {s = 1; next} s && /^  [a-z]/ {print $1}'); do
  grep -q "COMMAND: ${cmd^^}" <<<"$text" || { echo "the manual page lacks the command $cmd"; status=1; }
  for opt in $("$tool" "$cmd" --help | grep -oE '^  (-[a-zA-Z],)?--[a-z0-9-]+' | sed 's/.*,//; s/^ *//'); do
    grep -q -- "$opt" <<<"$text" || { echo "the manual page lacks $cmd $opt"; status=1; }
  done
done
complete_words() { # the completions of the words given, the last being completed
  PATH=$build/bin:$PATH bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _korvane; echo "${COMPREPLY[*]}"' _ "$comp" "$@"
}
[ "$(complete_words korvane den)" = denoise ] || { echo "bash does not complete 'korvane den'"; status=1; }
[[ " $(complete_words korvane denoise --nan '') " == *" interpolate "* ]] || { echo "bash does not complete --nan's words"; status=1; }
[[ " $(complete_words korvane scalogram --sig) " == *" --significance "* ]] || { echo "bash does not complete scalogram's options"; status=1; }
if command -v zsh >/dev/null; then
  zsh -n "$build/share/zsh/vendor-completions/_korvane" || { echo "the zsh completion does not parse"; status=1; }
fi
[ $status -eq 0 ] && echo "the manual page and the completions agree with --help"
exit $status
