#!/usr/bin/env bash
# clang-check.sh [BUILD_DIR]: compiles every source of the tree with clang (syntax and semantics,
# no code generation), from the compile commands of a configured build (default build-test), so
# the tree stays buildable by both of Debian's compilers. Skipped, with a line, where clang++ is
# not installed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build-test}
if ! command -v clang++ >/dev/null; then
  echo "clang++ is not installed: clang check skipped"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$dir/compile_commands.json" "$work" <<'PY'
import json, shlex, sys
commands, work = sys.argv[1], sys.argv[2]
for i, e in enumerate(json.load(open(commands))):
    args = shlex.split(e["command"])
    while args and "ccache" in args[0]:
        args.pop(0)
    args[0] = "clang++" if args[0].endswith("++") else "clang"
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a.startswith("-fsanitize") or a == "-fno-sanitize-recover=undefined":
            continue
        out.append(a)
    out += ["-fsyntax-only", "-w"]
    with open(f"{work}/{i:05d}.sh", "w") as f:
        f.write(f"cd {shlex.quote(e['directory'])} && {shlex.join(out)}\n")
PY
count=$(ls "$work"/*.sh | wc -l)
if ! ls "$work"/*.sh | xargs -P "$(nproc)" -n 1 bash; then
  echo "clang check: some of the $count sources do not compile with clang" >&2
  exit 1
fi
echo "clang check: all $count sources compile with clang"
