#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and uses it as a player would:
# every installed program runs from there, the desktop entries, the MIME type
# and the metadata validate, each man page renders, and every option that a
# program's --help lists is in its man page and in the bash completion.
#   tests/package/install_test.sh BUILD-FOLDER
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dest=$scratch/root
prefix=/usr
DESTDIR=$dest cmake --install "$build" --prefix "$prefix" --strip >/dev/null
root=$dest$prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

for f in bin/gorvik bin/gorview bin/gorvik-link \
         share/applications/gorvik.desktop share/applications/gorview.desktop \
         share/mime/packages/gorvik.xml share/metainfo/org.gorvik.Gorvik.metainfo.xml \
         share/icons/hicolor/scalable/apps/gorvik.svg share/icons/hicolor/48x48/apps/gorvik.png \
         share/icons/hicolor/256x256/apps/gorvik.png share/doc/gorvik/robot-guide.md \
         share/man/man6/gorvik.6.gz share/man/man6/gorview.6.gz share/man/man6/gorvik-link.6.gz \
         share/bash-completion/completions/gorvik share/bash-completion/completions/gorview \
         share/bash-completion/completions/gorvik-link; do
  [ -e "$root/$f" ] || fail "not installed: $f"
done
ls "$root"/share/gorvik/robots/*.vbr "$root"/share/gorvik/robots/*.jsr >/dev/null || fail "no sample robots"

# Nothing of the build folder is compiled into what is installed. A build
# with the address sanitizer names every instrumented source in its global
# metadata, generated ones from the build folder too; those names are never
# opened, so there only the programs' library search paths are checked.
builddir=$(cd "$build" && pwd)
if grep -q '^GORVIK_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  for f in "$root"/bin/* "$root"/libexec/gorvik/*; do
    [ -f "$f" ] || continue
    if readelf -d "$f" 2>/dev/null | grep -E 'RPATH|RUNPATH' | grep -qF "$builddir"; then
      fail "installed program searches the build folder for libraries: $f"
    fi
  done
  if grep -rl --binary-files=text -F "$builddir" "$root" --exclude-dir=bin --exclude-dir=libexec >/dev/null; then
    fail "installed files name the build folder: $(grep -rl --binary-files=text -F "$builddir" "$root" --exclude-dir=bin --exclude-dir=libexec | head -3)"
  fi
elif grep -rl --binary-files=text -F "$builddir" "$root" >/dev/null; then
  fail "installed files name the build folder: $(grep -rl --binary-files=text -F "$builddir" "$root" | head -3)"
fi

# The installed programs run from where they are installed.
work=$scratch/work
mkdir -p "$work"
cd "$work"
"$root/bin/gorvik" --version | grep -q '^gorvik [0-9]' || fail "gorvik --version"
"$root/bin/gorview" --version | grep -q '^gorview [0-9]' || fail "gorview --version"
"$root/bin/gorvik-link" --help >/dev/null || fail "gorvik-link --help"
"$root/bin/gorvik" --headless --folder "$work/home" --seed 7 --games 1 --record "$work/match.rec" \
  "$root"/share/gorvik/robots/*.vbr "$root"/share/gorvik/robots/*.jsr >"$work/out.txt" || fail "headless match"
[ -s "$work/match.rec" ] || fail "no recording written"
QT_QPA_PLATFORM=offscreen "$root/bin/gorview" --info "$work/match.rec" >/dev/null || fail "gorview --info"

# The first start puts the sample robots into a new program folder, and
# never over a player's own files.
mkdir -p "$work/home2/robots"
echo "' mine" >"$work/home2/robots/scout.vbr"
"$root/bin/gorvik" --headless --folder "$work/home2" --seed 1 --games 1 \
  "$root/share/gorvik/robots/scout.vbr" "$root/share/gorvik/robots/turtle.vbr" >/dev/null || fail "second folder"
[ "$(cat "$work/home2/robots/scout.vbr")" = "' mine" ] || fail "a player's robot file was overwritten"
[ -e "$work/home/robots/scout.vbr" ] || fail "sample robots not copied into a new program folder"

# Desktop entries, MIME type and metadata validate.
desktop-file-validate "$root"/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$root/share/metainfo/org.gorvik.Gorvik.metainfo.xml" >/dev/null ||
  appstreamcli validate --no-net "$root/share/metainfo/org.gorvik.Gorvik.metainfo.xml" || fail "appstreamcli"
xmllint --noout "$root/share/mime/packages/gorvik.xml" 2>/dev/null || python3 -c \
  "import sys,xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])" "$root/share/mime/packages/gorvik.xml" ||
  fail "MIME type file"

# Man pages render; --help and man page and completion name the same options.
for prog in gorvik gorview gorvik-link; do
  page=$root/share/man/man6/$prog.6.gz
  rendered=$(man -l "$page" 2>/dev/null) || fail "man -l $prog"
  [ -n "$rendered" ] || fail "empty man page: $prog"
  # The page's source, with roff's escaped dashes as plain ones.
  text=$(zcat "$page" | sed 's/\\-/-/g')
  # The options a --help lists: those that start its lines (and every one in
  # the tournament's command lines).
  helps=$("$root/bin/$prog" --help)
  if [ "$prog" = gorvik ]; then
    helps+=$'\n'$("$root/bin/gorvik" --headless --help)
  fi
  opts=$(grep -oE '^ *--[a-z][a-z0-9-]*' <<<"$helps" | tr -d ' ')
  if [ "$prog" = gorvik ]; then
    opts+=$'\n'$("$root/bin/gorvik" tournament --help | grep -oE -- '--[a-z][a-z0-9-]*')
  fi
  for opt in $(sort -u <<<"$opts"); do
    grep -qF -- "$opt" <<<"$text" || fail "$prog: $opt is in --help but not in the man page"
    grep -qF -- "$opt" "$root/share/bash-completion/completions/$prog" ||
      fail "$prog: $opt is in --help but not in the bash completion"
  done
done
echo "install test passed"
