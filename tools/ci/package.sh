#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, installs it with apt as a
# player would, plays the installed sample robots from a folder outside the
# source tree, removes it again and checks that nothing is left behind.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cd "$here"
./gorvik.sh package >/dev/null
command -v lintian >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq lintian >/dev/null
deb=$(ls -t build/gorvik_*.deb | head -1)
echo "package: $deb ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb -f "$deb" Depends

# lintian: errors fail the build; warnings are shown.
lintian --fail-on error --no-tag-display-limit "$deb"

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "./$deb" >/dev/null
files=$(dpkg -L gorvik)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
gorvik --version
gorvik --headless --folder "$work/home" --seed 3 --games 1 /usr/share/gorvik/robots/*.vbr /usr/share/gorvik/robots/*.jsr
gorvik --headless --folder "$work/home" --seed 3 --games 1 --record "$work/m.rec" \
  /usr/share/gorvik/robots/scout.vbr /usr/share/gorvik/robots/gunner.jsr >/dev/null
QT_QPA_PLATFORM=offscreen gorview --info "$work/m.rec" >/dev/null
gorvik-link --help >/dev/null
man -w gorvik >/dev/null

apt-get remove --purge -y -qq gorvik >/dev/null
left=0
while IFS= read -r f; do
  # Directories shared with other packages (/usr, /usr/share/...) stay.
  if [ -e "$f" ] && [ ! -d "$f" ]; then echo "left behind: $f" >&2; left=1; fi
done <<<"$files"
[ -d /usr/share/gorvik ] && { echo "left behind: /usr/share/gorvik" >&2; left=1; }
[ "$left" -eq 0 ] && echo "package installed, played and removed cleanly"
exit "$left"
