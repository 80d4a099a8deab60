#!/usr/bin/env bash
# The manual pages keep up with the programs: every option that `--help`
# lists (on a line of its own, as "  --set HZ" or "  -h, --help") is an item
# of the page's OPTIONS section, for ddsdial and for ddssim alike.
#   man_pages.sh MAN_DIR DDSDIAL DDSSIM     MAN_DIR: the built ddsdial.1, ddssim.1
set -euo pipefail
man_dir=$1
status=0
check() {
  local page=$man_dir/$1.1 program=$2 options section opt
  # The options a help line starts with, up to the text after two blanks.
  options=$("$program" --help | sed -n 's/^  \{1,\}\(-[^ ].*\)/\1/p' | sed 's/  .*//; s/ [A-Z:]*$//' |
    tr ',' '\n' | sed 's/ [A-Z][A-Z:]*$//; s/^ *//')
  [ -n "$options" ] || { echo "FAIL: $1 --help lists no options" >&2; status=1; return; }
  section=$(MANWIDTH=200 man -l "$page" 2>/dev/null | col -b | sed -n '/^OPTIONS$/,/^[A-Z]/p')
  [ -n "$section" ] || { echo "FAIL: $page has no OPTIONS section" >&2; status=1; return; }
  local missing=0
  for opt in $options; do
    if ! grep -qE -- "(^|[ ,])$opt([ ,]|$)" <<<"$section"; then
      echo "FAIL: $1 --help lists $opt, the OPTIONS of $page do not" >&2
      missing=1
    fi
  done
  if [ $missing -eq 0 ]; then
    echo "$1: the $(wc -w <<<"$options") options of --help are in its manual page"
  else
    status=1
  fi
}
check ddsdial "$2"
check ddssim "$3"
exit $status
