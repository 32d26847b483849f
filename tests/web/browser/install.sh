#!/usr/bin/env bash
# Installs what the browser tests need: Node.js and npm (Debian's, unless a
# node is already there) and puppeteer-core from the lock file, into
# node_modules beside this script (ignored by git). puppeteer-core brings no
# browser: the tests drive Debian's chromium.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq nodejs npm
fi
if [ ! -f "$here/node_modules/puppeteer-core/package.json" ]; then
  echo "Installing puppeteer-core for the browser tests"
  (cd "$here" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
