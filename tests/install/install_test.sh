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

# The layout a surveyor's administrator expects: the commands in bin/, nothing else there; the
# programs only the suite starts (they refuse a shell) in the private libexec/kovandor.
ls "$root/bin" | sort > "$work/bin.txt"
printf '%s\n' KVBKManager KVDFView KVKill kovandor | sort > "$work/bin.want"
diff "$work/bin.want" "$work/bin.txt" || fail "bin/ holds other programs than the suite's commands"
ls "$root/libexec/kovandor" | sort > "$work/helpers.txt"
printf '%s\n' kovandor-inifiles kvcalc kvkiolvas | sort > "$work/helpers.want"
diff "$work/helpers.want" "$work/helpers.txt" || fail "libexec/kovandor holds other programs than the helpers"
# The private libraries lie below the multiarch folder (outside ldconfig's), or lib/kovandor.
libdir=$(cd "$root" && ls -d lib/*/kovandor lib/kovandor 2> /dev/null | head -n 1)
[ -n "$libdir" ] || fail "no private library folder"
for f in share/kovandor/kovandor.tip share/kovandor/data1.zlb share/kovandor/data2.zlb \
         share/kovandor/cimlap.kvrt share/applications/kovandor.desktop share/applications/kvdfview.desktop \
         share/applications/kvbkmanager.desktop share/mime/packages/kovandor.xml \
         share/icons/hicolor/scalable/apps/kovandor.svg share/icons/hicolor/48x48/apps/kovandor.png \
         share/metainfo/example.kovandor.Kovandor.metainfo.xml share/doc/kovandor/copyright \
         share/doc/kovandor/changelog.gz share/man/man1/kovandor.1.gz share/man/man1/KVBKManager.1.gz \
         share/man/man1/KVDFView.1.gz share/man/man1/KVKill.1.gz; do
  [ -s "$root/$f" ] || fail "$f is not installed"
done
[ -z "$(find "$root/$libdir" -type f ! -name 'lib*.so')" ] || fail "$libdir holds more than libraries"
[ ! -e "$work/dest/etc" ] || fail "an installation of its own wrote the site's settings"

# 2. Move the tree to another place and depth; nothing stays at the old one.
moved="$work/anywhere/else/kv"
mkdir -p "$(dirname "$moved")"
mv "$root" "$moved"
rm -rf "$work/dest"

# 3. Every installed file resolves each library it needs, ours from the moved tree only.
for f in "$moved"/bin/* "$moved"/libexec/kovandor/* "$moved/$libdir"/*; do
  out=$(env -u LD_LIBRARY_PATH ldd "$f") || fail "ldd $f"
  echo "$out" | grep -q "not found" && { echo "$out" >&2; fail "$f: a library is not found"; }
  echo "$out" | grep -F -q "$build" && { echo "$out" >&2; fail "$f: a library comes from the build folder"; }
  echo "$out" | grep -E 'libkv|libjengine' | grep -F -v -q "$moved/" && { echo "$out" >&2; fail "$f: our library from elsewhere"; }
done

# 4. A first start with a fresh home, from PATH, in a home whose name has letters outside code
# page 1250. The site's settings lie in a stand-in for /etc; the moved resource folder carries
# settings of its own, the fallback for what the site's file does not set. The installer accepts
# a password only when it read it from there; the program's first start then writes the settings
# only when the program read the same (anywhere else it finds another password, which the
# installer refuses).
etc="$work/etc"
mkdir -p "$etc/kovandor"
printf '[Installer]\r\nPassword=helyi\r\n' > "$etc/kovandor/kovandor-deploy.ini"
printf '[Installer]\r\nPassword=athelyezett\r\n' > "$moved/share/kovandor/kovandor-deploy.ini"
installer="$moved/libexec/kovandor/kovandor-inifiles"
! env -i HOME="$work/home-refused" KOVANDOR_SYSCONFDIR="$etc" "$installer" /verysilent /password=athelyezett 2> /dev/null ||
  fail "the installer took the resource folder's password over the site's"
env -i HOME="$work/home-installer" KOVANDOR_SYSCONFDIR="$etc" "$installer" /verysilent /password=helyi ||
  fail "the installed installer did not read the site's settings"
[ -s "$work/home-installer/.local/share/Kovandor/Kovandor.ini" ] || fail "the installer wrote no settings"
env -i HOME="$work/home-fallback" KOVANDOR_SYSCONFDIR="$work/no-etc" "$installer" /verysilent /password=athelyezett ||
  fail "without a site file the installer did not read the deployment settings of its resource folder"
home="$work/Peña Документы"
mkdir -p "$home" "$work/run"
chmod 700 "$work/run"
# A box that waits for a click would hang the run: a time limit turns it into a failure.
run() {
  timeout 120 env -i PATH="$moved/bin:/usr/bin:/bin" HOME="$home" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/run" \
      KOVANDOR_SYSCONFDIR="$etc" ASAN_OPTIONS=detect_leaks=0 "$xvfb" -a -s "-screen 0 1280x1024x24" "$@"
}
run kovandor --screenshot "$work/kovandor.png" > "$work/kovandor.log" 2>&1 || {
  cat "$work/kovandor.log" >&2; fail "kovandor did not start"; }
[ -s "$work/kovandor.png" ] || fail "kovandor showed no main window"
settings="$home/.local/share/Kovandor"
[ -s "$settings/Kovandor.ini" ] && [ -s "$settings/hibahatarok.ini" ] || {
  cat "$work/kovandor.log" >&2; fail "the first start did not write the settings through the installed installer"; }
# The workspaces folder of that home is kept whole in the settings, and a workspace there opens.
projects="$home/Kovandor/Munkater"
tr -d '\r' < "$settings/Kovandor.ini" | grep -F -x -q "Projects=$(printf '\357\273\277')$projects" || {
  grep -a Projects "$settings/Kovandor.ini" >&2; fail "the workspaces folder is not kept byte for byte"; }
[ -d "$projects" ] || fail "the first start made no workspaces folder $projects"
mkdir "$projects/Proba"
printf '[Munkater]\r\nN\351v=Proba\r\nVet\374let=0\r\n' > "$projects/Proba.mkt"
run kovandor --workspace Proba --screenshot "$work/proba.png" > "$work/proba.log" 2>&1 || {
  cat "$work/proba.log" >&2; fail "kovandor did not open a workspace in that home"; }
tr -d '\r' < "$settings/Kovandor.ini" | grep -F -x -q "Munkater=Proba" || fail "the workspace in that home was not open"

# 5. The installed viewer opens a document as the main program writes it, and loads its report
# texts (a library loaded by name, which ldd cannot see) from the moved tree.
mkdir "$work/ld"
run env LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld/kvdfview" KVDFView --screenshot "$work/kvdfview.png" "$src/tests/data/install/jegyzek.kvdf" > "$work/kvdfview.log" 2>&1 || {
  cat "$work/kvdfview.log" >&2; fail "KVDFView did not show the document"; }
[ -s "$work/kvdfview.png" ] || fail "KVDFView showed no window"
grep -h "calling init: .*libkvprintres.so" "$work"/ld/kvdfview.* | grep -F -q "$moved/$libdir/libkvprintres.so" ||
  fail "KVDFView did not load its report texts from the installed tree"
! grep -h -F "$build" "$work"/ld/kvdfview.* || fail "KVDFView loaded a library from the build folder"

# 6. The desktop's files and the software centres' description, where their checkers are present.
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$moved"/share/applications/*.desktop || fail "desktop entries"
fi
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net "$moved"/share/metainfo/*.metainfo.xml || fail "AppStream metainfo"
fi
# Every type the MIME file registers has a program that opens it.
for t in $(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$moved/share/mime/packages/kovandor.xml"); do
  grep -l "^MimeType=.*$t;" "$moved"/share/applications/*.desktop > /dev/null || fail "no desktop entry opens $t"
done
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
  # The package adds the site's settings, its conffile, to the installed tree.
  # (The manifest's last line has no line end.)
  { sed -e "s|^$work/dest||" -e "s|^$prefix/||" "$work/manifest.txt"; echo; echo ./etc/kovandor/kovandor-deploy.ini; } |
    sed '/^$/d' | sort > "$work/manifest.sorted"
  diff "$work/manifest.sorted" "$work/deb.txt" || fail "the package and the installation differ"
  [ "$(dpkg-deb -f "$deb" Section)" = science ] || fail "section"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"
  dpkg-deb -I "$deb" conffiles | grep -x -q /etc/kovandor/kovandor-deploy.ini || fail "the site's settings are no conffile"
  for script in preinst postinst prerm postrm; do
    ! dpkg-deb -I "$deb" "$script" > /dev/null 2>&1 || fail "the package has a $script script"
  done
  # Debian's own check, errors and warnings. What only this test's package lacks is left out:
  # its Depends (dpkg-shlibdeps is skipped above) and the hardening of the optimised build (the
  # sanitizer build is not fortified); the Release package is clean of those too.
  if command -v lintian > /dev/null; then
    lintian --fail-on error,warning --suppress-tags missing-dependency-on-libc,undeclared-elf-prerequisites,hardening-no-fortify-functions \
        "$deb" > "$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian"; }
  fi
fi
echo "installed, moved and started: $moved"
