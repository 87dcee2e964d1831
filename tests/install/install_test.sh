#!/bin/sh
# install_test.sh BUILD SOURCE VERSION CMAKE CPACK XVFB-RUN
# Installs the build into a temporary tree, moves the tree, and proves that it stands on its own.
set -eu
build=$1 src=$2 version=$3 cmake=$4 cpack=$5 xvfb=$6
fail() { echo "FAIL: $*" >&2; exit 1; }
# Outside the build folder, so that finding the build folder in a path means a fault.
work=$(mktemp -d "${TMPDIR:-/tmp}/kvinstall-XXXXXX")
trap 'rm -rf "$work"' EXIT
case "$work/" in "$build"/*) fail "the temporary folder $work lies in the build folder" ;; esac

# 1. Install under a prefix of its own.
prefix=/opt/kovandor
DESTDIR="$work/dest" "$cmake" --install "$build" --prefix "$prefix" > "$work/install.log" || {
  cat "$work/install.log" >&2; fail "cmake --install"; }
cp "$build/install_manifest.txt" "$work/manifest.txt"
root="$work/dest$prefix"

# The layout a surveyor's administrator expects: every program in bin/, nothing else there.
ls "$root/bin" | sort > "$work/bin.txt"
printf '%s\n' KVBKManager KVDFView KVKill kovandor kovandor-inifiles kvcalc kvkiolvas | sort > "$work/bin.want"
diff "$work/bin.want" "$work/bin.txt" || fail "bin/ holds other programs than the suite's"
for f in share/kovandor/kovandor.tip share/kovandor/data1.zlb share/kovandor/data2.zlb \
         share/kovandor/cimlap.kvrt share/applications/kovandor.desktop share/applications/kvdfview.desktop \
         share/applications/kvbkmanager.desktop share/mime/packages/kovandor.xml \
         share/icons/hicolor/scalable/apps/kovandor.svg share/icons/hicolor/48x48/apps/kovandor.png; do
  [ -s "$root/$f" ] || fail "$f is not installed"
done
[ -z "$(find "$root/lib/kovandor" -type f ! -name 'lib*.so')" ] || fail "lib/kovandor holds more than libraries"

# 2. Move the tree to another place and depth; nothing stays at the old one.
moved="$work/anywhere/else/kv"
mkdir -p "$(dirname "$moved")"
mv "$root" "$moved"
rm -rf "$work/dest"

# 3. Every installed file resolves each library it needs, ours from the moved tree only.
for f in "$moved"/bin/* "$moved"/lib/kovandor/*; do
  out=$(env -u LD_LIBRARY_PATH ldd "$f") || fail "ldd $f"
  echo "$out" | grep -q "not found" && { echo "$out" >&2; fail "$f: a library is not found"; }
  echo "$out" | grep -F -q "$build" && { echo "$out" >&2; fail "$f: a library comes from the build folder"; }
  echo "$out" | grep -E 'libkv|libjengine' | grep -F -v -q "$moved/" && { echo "$out" >&2; fail "$f: our library from elsewhere"; }
done

# 4. A first start with a fresh home, from PATH. The deployment settings in the moved resource
# folder carry an installer password of their own. The installer alone accepts it only when it
# read that folder; the program's first start then writes the settings only when the program read
# it too (anywhere else it would find the default password, which the installer now refuses).
printf '[Installer]\r\nPassword=athelyezett\r\n' > "$moved/share/kovandor/kovandor-deploy.ini"
env -i HOME="$work/home-installer" "$moved/bin/kovandor-inifiles" /verysilent /password=athelyezett ||
  fail "the installed installer did not read the deployment settings of its resource folder"
[ -s "$work/home-installer/.local/share/Kovandor/Kovandor.ini" ] || fail "the installer wrote no settings"
home="$work/home"
mkdir -p "$home" "$work/run"
chmod 700 "$work/run"
# A box that waits for a click would hang the run: a time limit turns it into a failure.
run() {
  timeout 120 env -i PATH="$moved/bin:/usr/bin:/bin" HOME="$home" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/run" \
      ASAN_OPTIONS=detect_leaks=0 "$xvfb" -a -s "-screen 0 1280x1024x24" "$@"
}
run kovandor --screenshot "$work/kovandor.png" > "$work/kovandor.log" 2>&1 || {
  cat "$work/kovandor.log" >&2; fail "kovandor did not start"; }
[ -s "$work/kovandor.png" ] || fail "kovandor showed no main window"
settings="$home/.local/share/Kovandor"
[ -s "$settings/Kovandor.ini" ] && [ -s "$settings/hibahatarok.ini" ] || {
  cat "$work/kovandor.log" >&2; fail "the first start did not write the settings through the installed installer"; }

# 5. The installed viewer opens a document as the main program writes it, and loads its report
# texts (a library loaded by name, which ldd cannot see) from the moved tree.
mkdir "$work/ld"
run env LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld/kvdfview" KVDFView --screenshot "$work/kvdfview.png" "$src/tests/data/install/jegyzek.kvdf" > "$work/kvdfview.log" 2>&1 || {
  cat "$work/kvdfview.log" >&2; fail "KVDFView did not show the document"; }
[ -s "$work/kvdfview.png" ] || fail "KVDFView showed no window"
grep -h "calling init: .*libkvprintres.so" "$work"/ld/kvdfview.* | grep -F -q "$moved/lib/kovandor/libkvprintres.so" ||
  fail "KVDFView did not load its report texts from the installed tree"
! grep -h -F "$build" "$work"/ld/kvdfview.* || fail "KVDFView loaded a library from the build folder"

# 6. The desktop's files, where their checkers are present.
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$moved"/share/applications/*.desktop || fail "desktop entries"
fi
if command -v update-mime-database > /dev/null; then
  update-mime-database "$moved/share/mime" || fail "MIME types"
  for t in x-kovandor-kvdf x-kovandor-backup x-kovandor-kvrt; do
    [ -s "$moved/share/mime/application/$t.xml" ] || fail "MIME type application/$t"
  done
fi

# 7. The Debian package holds exactly the installed files. The dependencies are left out here: on
# this build's sanitizer binaries dpkg-shlibdeps takes a minute; the release build computes them.
if command -v dpkg-deb > /dev/null; then
  rm -rf "$moved"  # the package stages a copy of its own
  (cd "$work" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" \
      -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
  deb="$work/pkg/kovandor_${version}_$(dpkg --print-architecture).deb"
  [ -f "$deb" ] || { ls "$work/pkg" >&2; fail "no package named $(basename "$deb")"; }
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' | sort > "$work/deb.txt"
  # The manifest names the files under the prefix (with DESTDIR in front in some CMake versions).
  sed -e "s|^$work/dest||" -e "s|^$prefix/||" "$work/manifest.txt" | sort > "$work/manifest.sorted"
  diff "$work/manifest.sorted" "$work/deb.txt" || fail "the package and the installation differ"
  [ "$(dpkg-deb -f "$deb" Section)" = science ] || fail "section"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"
fi
echo "installed, moved and started: $moved"
