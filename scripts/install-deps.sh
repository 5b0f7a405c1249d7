#!/usr/bin/env bash
# Installs, with apt-get, whatever building, running and testing Kestrome
# needs and this machine lacks. Safe to run again: present packages are skipped.
# Usage: install-deps.sh [extra-package ...]
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libwxgtk3.2-dev libdeflate-dev
  libgtest-dev
  xvfb xauth xdotool x11-utils
  imagemagick
  fonts-dejavu-core
  locales
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo -n)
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
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "Could not add the de_DE.UTF-8 locale; the decimal-comma tests will be skipped." >&2
fi
