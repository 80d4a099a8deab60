#!/usr/bin/env bash
# The two checks of the code that make lint and make test run, each failing
# on any finding: every tracked C and C++ file must be as clang-format writes
# it (make format writes it so), and clang-tidy with the repository's
# .clang-tidy must find nothing in the project's own translation units.
#   lint.sh [BUILD]    the configured build whose compile_commands.json
#                      names the translation units; default build/ci
# LINT_JOBS: how many clang-tidy run at once (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/ci}
jobs=${LINT_JOBS:-$(nproc)}
[ -f "$build/compile_commands.json" ] || {
  echo "lint: no $build/compile_commands.json (configure first: cmake --preset ci)" >&2
  exit 2
}
start=$SECONDS

git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror || {
  echo "lint: files not as clang-format writes them (make format)" >&2
  exit 1
}

# The project's own sources, each once: tests/gui_main.cpp is built into
# several programs, and clang-tidy would check a file once for each of its
# entries. Nothing the build generates (Qt's moc and resource files).
db=$build/lint
mkdir -p "$db"
python3 - "$build" "$db" <<'PY' >"$db/sources"
import json, os, sys
build, db = (os.path.realpath(p) for p in sys.argv[1:])
root = os.getcwd()
seen, own = set(), []
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if not path.startswith(root + os.sep) or path.startswith(build + os.sep) or path in seen:
        continue
    seen.add(path)
    own.append(entry)
json.dump(own, open(os.path.join(db, "compile_commands.json"), "w"), indent=1)
# The biggest first, so that no long one starts last while the others idle.
sys.stdout.write("".join(p + "\0" for p in sorted(seen, key=lambda p: (-os.path.getsize(p), p))))
PY

# Each file's findings are printed whole, after its run, so that parallel
# runs do not mix their lines.
failed=0
xargs -0 -P "$jobs" -n 1 sh -c 'out=$(clang-tidy -p "$0" --quiet "$1" 2>&1) || { printf "%s\n" "$out"; exit 1; }' "$db" \
  <"$db/sources" || failed=1
count=$(tr -cd '\0' <"$db/sources" | wc -c)
if [ $failed -ne 0 ]; then
  echo "lint: clang-tidy has findings (above)" >&2
  exit 1
fi
echo "lint: formatting and clang-tidy clean ($count translation units, $((SECONDS - start)) s)"
