#!/usr/bin/env bash
# Installs what is missing, builds Kovandor and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh"
bash "$top/scripts/build.sh" "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TESTS=OFF
# The installation provides the settings folder; the program itself never creates it.
mkdir -p "${XDG_DATA_HOME:-$HOME/.local/share}/Kovandor"
if [ -x "$top/build/bin/kovandor" ]; then
  exec "$top/build/bin/kovandor" "$@"
else
  echo "The main program is not part of this build yet; the libraries were built."
fi
