#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the C++ files changed
# against a base commit, using the compile commands of a configured build
# (build/compile_commands.json, written by CMake). Any finding fails.
#
#   scripts/tidy.sh [BUILD_DIR]
#
# The base: HELIODEX_TIDY_BASE when set (a commit, e.g. origin/main: check a
# whole branch that way before it lands); otherwise the parent of the last
# commit (for a merge, its first parent, so the files the merge brings are
# checked), or every file when there is no parent. Uncommitted changes count
# as changed. HELIODEX_TIDY_ALL=1 checks every file instead.
# Measured: 8 to 18 s of processor time per source file; 69 files took 17.5
# minutes of processor time, 12 on two shared cores; every file (about 180)
# some 35 minutes, more than the test command can spend in CI, hence the
# changed files only.
# A changed header brings in the source file of the same name beside it.
# The build must have been built once: the files Qt's moc generates are
# included by the sources.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
cd "$root"

if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "tidy: $build/compile_commands.json is missing: configure the build first" >&2
  exit 1
fi

if [[ -n "${HELIODEX_TIDY_ALL:-}" ]]; then
  candidates="$(git ls-files '*.cpp' '*.h')"
  what="every file"
else
  base="${HELIODEX_TIDY_BASE:-}"
  if [[ -z "$base" ]]; then
    if git rev-parse -q --verify 'HEAD~1^{commit}' >/dev/null; then
      base='HEAD~1'
    fi
  fi
  if [[ -n "$base" ]]; then
    candidates="$( (git diff --name-only --diff-filter=d "$base" -- '*.cpp' '*.h';
                    git ls-files --others --exclude-standard -- '*.cpp' '*.h') | sort -u)"
    what="the files changed since $base"
  else
    candidates="$(git ls-files '*.cpp' '*.h')"
    what="every file (short history)"
  fi
fi

# The source files among them that the build compiles.
mapfile -t files < <(printf '%s\n' "$candidates" | python3 -c '
import json, os, sys
root, db = sys.argv[1], sys.argv[2]
compiled = {os.path.realpath(os.path.join(e["directory"], e["file"])) for e in json.load(open(db))}
seen = set()
for name in sys.stdin.read().split():
    for candidate in ([name] if name.endswith(".cpp") else [name[:-2] + ".cpp"]):
        path = os.path.realpath(os.path.join(root, candidate))
        if path in compiled and path not in seen:
            seen.add(path)
            print(path)
' "$root" "$build/compile_commands.json")

echo "tidy: ${#files[@]} source files ($what)"
[[ ${#files[@]} -eq 0 ]] && exit 0

# clang cannot read GCC's precompiled headers: it is given the compile
# commands without them (the header itself only adds includes).
db="$(mktemp -d)"
trap 'rm -rf "$db"' EXIT
python3 - "$build/compile_commands.json" "$db/compile_commands.json" <<'PY'
import json, re, sys
entries = json.load(open(sys.argv[1]))
for e in entries:
    e["command"] = re.sub(r" -Winvalid-pch| -include \S*cmake_pch\.hxx", "", e["command"])
json.dump(entries, open(sys.argv[2], "w"))
PY
# -P2: the two cores the tests use too. clang-tidy exits non-zero on a
# finding (all checks are errors in .clang-tidy); xargs passes that on.
# The count of the compiler's own warnings, which -w hides, is left out.
if ! printf '%s\n' "${files[@]}" | xargs -P2 -n1 clang-tidy -p "$db" --quiet \
  2> >(grep -v '^[0-9]* warnings\? generated\.$' >&2); then
  echo "tidy: findings above (fix them, or NOLINT(check) with the reason where one is false)" >&2
  exit 1
fi
echo "tidy: no findings"
