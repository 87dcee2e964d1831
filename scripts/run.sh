#!/usr/bin/env bash
# Installs what is missing, builds Kovandor and starts it.
#   bash scripts/run.sh [program arguments]    (e.g. -KARBANTARTO for the maintainer items)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh"
bash "$top/scripts/build.sh" "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TESTS=OFF
bin="$top/build/bin"
# The build puts beside the program what an installation would: the installer of the default
# settings files (kovandor-inifiles, run by the program at its first start) and the tips archive.
for f in kovandor kovandor-inifiles kovandor.tip; do
  [ -e "$bin/$f" ] || { echo "run.sh: $bin/$f was not built" >&2; exit 1; }
done
# The installation provides the settings folder; the program itself never creates it.
mkdir -p "${XDG_DATA_HOME:-$HOME/.local/share}/Kovandor"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No screen: a virtual one, so the program still comes up (e.g. for --screenshot <file>).
  exec xvfb-run -a -s "-screen 0 1280x900x24" "$bin/kovandor" "$@"
fi
exec "$bin/kovandor" "$@"
