#!/usr/bin/env bash
# clang-check.sh [BUILD_DIR]: compiles every source of the tree with clang (syntax and semantics,
# no code generation), from the compile commands of a configured build (default build-test), so
# the tree stays buildable by both of Debian's compilers. Skipped, with a line, where clang++ is
# not installed.
# Each source is checked once (a source built into two targets is the same text). A target built
# with a precompiled header gets clang's own build of that header, made once for the target: the
# sources see exactly the headers they see under gcc, and gcc's .gch next to it, which clang
# cannot read, is never looked at.
#   KV_CLANG_JOBS=N   parallel jobs (default: every core)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build-test}
if ! command -v clang++ >/dev/null; then
  echo "clang++ is not installed: clang check skipped"
  exit 0
fi
jobs=${KV_CLANG_JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$dir/compile_commands.json" "$work" "$jobs" <<'PY'
import concurrent.futures, json, os, shlex, subprocess, sys

commands, work, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3])

def clang_args(e):
    """The entry's command for clang: no launcher, no output, no sanitizers, no gcc PCH."""
    args = shlex.split(e["command"]) if "command" in e else list(e["arguments"])
    while args and not args[0].endswith(("++", "cc", "gcc", "clang")):
        args.pop(0)  # a launcher (ccache, env ...)
    args[0] = "clang++" if args[0].endswith("++") else "clang"
    out, pch, skip = [], None, None
    for a in args:
        if skip == "-o":
            skip = None
            continue
        if skip == "-include":
            skip = None
            if a.endswith("cmake_pch.hxx"):
                pch = a
            else:
                out += ["-include", a]
            continue
        if a in ("-o", "-include"):
            skip = a
            continue
        if a.startswith("-fsanitize") or a == "-fno-sanitize-recover=undefined":
            continue
        if a == "-Winvalid-pch" or a == "-fpch-preprocess":
            continue
        out.append(a)
    return out, pch

entries, seen = [], set()
for e in json.load(open(commands)):
    f = os.path.normpath(os.path.join(e["directory"], e["file"]))
    if f in seen or os.path.basename(f).startswith("cmake_pch."):
        continue  # checked already, or gcc's build of a precompiled header
    seen.add(f)
    args, pch = clang_args(e)
    entries.append((e["directory"], f, args, pch))

def run(cwd, argv):
    p = subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return p.returncode, p.stdout

# clang's build of each precompiled header, from the command of the first source that uses it.
pchs = {}
for cwd, f, args, pch in entries:
    if pch and pch not in pchs:
        pchs[pch] = (cwd, args, os.path.join(work, f"pch{len(pchs):03d}.pch"))

def without_source(args):
    if "-c" not in args:
        return list(args)
    i = args.index("-c")
    return args[:i] + args[i + 2:]

def make_pch(item):
    pch, (cwd, args, out) = item
    argv = without_source(args)
    return pch, run(cwd, argv + ["-w", "-fpch-instantiate-templates", "-x", "c++-header", pch, "-o", out])

made = {}
with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    for pch, (rc, text) in pool.map(make_pch, pchs.items()):
        if rc == 0:
            made[pch] = pchs[pch][2]
        else:
            # The sources of that target then include the header as text; slower, still checked.
            print(f"clang check: precompiled header {pch} not built by clang, included as text:\n{text}")

def check(entry):
    cwd, f, args, pch = entry
    argv = list(args)
    if pch:
        argv += ["-include-pch", made[pch]] if pch in made else ["-include", pch]
    rc, text = run(cwd, argv + ["-fsyntax-only", "-w"])
    if rc != 0 and pch in made:
        # A source whose own flags differ from its target's: without the header's build.
        rc, text = run(cwd, list(args) + ["-include", pch, "-fsyntax-only", "-w"])
    return f, rc, text

failed = 0
with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    for f, rc, text in pool.map(check, entries):
        if rc != 0:
            failed += 1
            print(f"clang check: {f} does not compile with clang:\n{text}", flush=True)
if failed:
    print(f"clang check: {failed} of the {len(entries)} sources do not compile with clang", file=sys.stderr)
    sys.exit(1)
print(f"clang check: all {len(entries)} sources compile with clang")
PY
