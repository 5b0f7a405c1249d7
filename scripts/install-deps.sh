#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that one use of the project
# needs and this machine lacks. Safe to run again: present packages are skipped.
# Usage: install-deps.sh run|package|test|bench [extra-package ...]
#   run      building and running the programs
#   package  also building the .deb
#   test     also every test: the virtual display, the tools that drive
#            the window and check the installed files
#   bench    also the peer tools the benchmarks measure against
set -euo pipefail

profile=${1:-test}
shift || true
run=(cmake g++ make pkg-config libwxgtk3.2-dev libgtk-3-dev libdeflate-dev libpng-dev libexpat1-dev libtiff-dev libcurl4-openssl-dev libgeographiclib-dev rapidjson-dev libmicrohttpd-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core libshp-dev libsqlite3-dev libosmium2-dev libprotozero-dev zlib1g-dev)
package=(dpkg-dev file lintian)
test=(
  libgtest-dev
  xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core
  locales gzip zip parallel
  desktop-file-utils appstream shared-mime-info man-db
  gdal-bin python3-gdal python3-numpy python3-geographiclib wrk osmium-tool
  clang libclang-rt-14-dev
)
bench=(gdal-bin python3-gdal bc time zip unzip gzip curl wrk)
case $profile in
  run) packages=("${run[@]}") ;;
  package) packages=("${run[@]}" "${package[@]}") ;;
  test) packages=("${run[@]}" "${package[@]}" "${test[@]}") ;;
  bench) packages=("${run[@]}" "${package[@]}" "${test[@]}" "${bench[@]}") ;;
  *) echo "install-deps.sh: unknown profile '$profile' (run, package, test or bench)" >&2; exit 2 ;;
esac
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

# As root, directly; otherwise through sudo, which asks for the password on
# a terminal and must not wait for one where there is none.
if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  if [[ -t 0 ]]; then sudo=(sudo); else sudo=(sudo -n); fi
else
  if [[ ${#missing[@]} -gt 0 ]]; then
    echo "These packages are missing and this user cannot install them (not root, no sudo): ${missing[*]}" >&2
    exit 1
  fi
  sudo=()
fi

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  # With their recommended packages (icon themes, image loaders), as GTK
  # dialogs are meant to be seen.
  "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
fi

# The tests check that output does not change under a locale whose decimal
# mark is a comma.
if [[ $profile == test || $profile == bench ]] && ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "Could not add the de_DE.UTF-8 locale; the decimal-comma tests will be skipped." >&2
fi
