#!/usr/bin/env bash
# Prints NOTICES.txt for ddsdial.exe: the notices of what the MinGW-w64
# toolchain links into it statically, with the licence texts as the Debian
# packages of that toolchain give them (/usr/share/doc/mingw-w64-common/
# copyright covers the runtime and winpthreads alike).
#   windows-notices.sh [COPYRIGHT_FILE]
#
# Which parts: a link map of ddsdial.exe (-Wl,-Map) shows the start-up code
# and runtime support of libmingw32 and crt2.o, gdtoa and the printf
# formatting of libmingwex, and winpthreads (std::thread, std::mutex);
# besides them only GCC's libgcc and libstdc++, whose GCC Runtime Library
# Exception asks for no notice.
set -euo pipefail
copyright=${1:-/usr/share/doc/mingw-w64-common/copyright}
[ -r "$copyright" ] || { echo "windows-notices: no $copyright (package mingw-w64-common)" >&2; exit 1; }

# The paragraphs of the copyright file, by the first name of their Files
# field, and what they are in ddsdial.exe.
parts=(
  "*|The MinGW-w64 runtime (everything of it not named below)"
  "mingw-w64-crt/crt/*|The MinGW-w64 runtime: start-up code and runtime support"
  "mingw-w64-crt/gdtoa/*|The MinGW-w64 runtime: number conversion (gdtoa)"
  "mingw-w64-crt/gdtoa/qnan.c|The MinGW-w64 runtime: number conversion (gdtoa), parts"
  "mingw-w64-crt/misc/basename.c|The MinGW-w64 runtime: printf formatting"
  "mingw-w64-libraries/winpthreads/*|winpthreads, the POSIX threads of MinGW-w64"
  "mingw-w64-libraries/winpthreads/include/pthread.h|winpthreads: its pthread.h"
  "mingw-w64-libraries/winpthreads/src/clock.c|winpthreads: its clock and nanosleep"
)

cat <<'EOF'
Notices for ddsdial.exe
=======================

ddsdial is under the MIT License (LICENSE.txt). ddsdial.exe is one static
program: the MinGW-w64 toolchain that built it linked parts of its own
libraries into it, whose notices follow, taken from the copyright file of
Debian's mingw-w64 packages. GCC's libgcc and libstdc++ are linked in too,
under the GCC Runtime Library Exception, which asks for no notice.
EOF

for part in "${parts[@]}"; do
  key=${part%%|*} title=${part#*|}
  # Paragraph mode: one record per paragraph. The licence text is the
  # paragraph's own, or that of the stand-alone paragraph of its name.
  awk -v key="$key" -v title="$title" '
    function body(par,   n, lines, i, out, started, s) {
      n = split(par, lines, "\n"); out = ""; started = 0
      for (i = 1; i <= n; i++) {
        if (lines[i] ~ /^License:/) { started = 1; continue }
        if (started && lines[i] ~ /^ /) {
          s = substr(lines[i], 2); if (s == ".") s = ""
          out = out s "\n"
        } else if (started) break
      }
      return out
    }
    function field(par, name,   n, lines, i, out, on) {
      n = split(par, lines, "\n"); out = ""; on = 0
      for (i = 1; i <= n; i++) {
        if (index(lines[i], name ": ") == 1) { on = 1; out = substr(lines[i], length(name) + 3); continue }
        if (on && lines[i] ~ /^[ \t]/) { sub(/^[ \t]+/, "", lines[i]); out = out "\n" lines[i]; continue }
        on = 0
      }
      return out
    }
    BEGIN { RS = ""; FS = "\n" }
    { pars[NR] = $0 }
    END {
      for (i = 1; i <= NR; i++) {
        files = field(pars[i], "Files")
        split(files, names, "\n")
        if (names[1] != key) continue
        licence = field(pars[i], "License"); sub(/\n.*/, "", licence)
        text = body(pars[i])
        if (text == "")
          for (j = 1; j <= NR; j++)
            if (field(pars[j], "Files") == "" && index(pars[j], "License: " licence "\n") == 1) text = body(pars[j])
        if (text == "") { print "windows-notices: no text for licence " licence > "/dev/stderr"; exit 1 }
        printf "\n\n%s\n", title
        gsub(/./, "-", title); print title
        copyright = field(pars[i], "Copyright"); gsub(/\n/, "\n           ", copyright)
        printf "Copyright: %s\nLicence: %s\n\n%s", copyright, licence, text
        found = 1
      }
      if (!found) { print "windows-notices: no paragraph for " key > "/dev/stderr"; exit 1 }
    }' "$copyright"
done
