#!/bin/sh
# Runs a test program on the X server that xvfb-run started, under a window manager when one is
# installed (as on a surveyor's desktop: frames, maximising, focus), on Qt's xcb platform.
set -u
wm=""
if command -v openbox >/dev/null 2>&1; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  sleep 1
fi
QT_QPA_PLATFORM=xcb "$@"
rc=$?
if [ -n "$wm" ]; then kill "$wm" 2>/dev/null; fi
exit $rc
