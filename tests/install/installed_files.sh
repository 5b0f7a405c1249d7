#!/usr/bin/env bash
# `cmake --install` puts every file a Linux desktop expects where it expects
# it, under a prefix and under DESTDIR, and those files pass the desktop's
# own validators.
# Usage: installed_files.sh BUILD_DIR
set -euo pipefail
build=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d /tmp/kestrome-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
id=example.perendal.Kestrome

expected() {
  local p=$1
  echo "$p/bin/kestrome"
  echo "$p/bin/kestrome-cli"
  echo "$p/share/applications/$id.desktop"
  for size in 128 16 256 32 48 512 64; do echo "$p/share/icons/hicolor/${size}x${size}/apps/$id.png"; done
  echo "$p/share/icons/hicolor/scalable/apps/$id.svg"
  echo "$p/share/man/man1/kestrome-cli.1"
  echo "$p/share/man/man1/kestrome.1"
  echo "$p/share/metainfo/$id.metainfo.xml"
  echo "$p/share/mime/packages/$id.xml"
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
diff <(expected "$work/prefix" | sort) <(find "$work/prefix" -type f | sort) || fail "files installed under the prefix"
DESTDIR="$work/dest" cmake --install "$build" --prefix /opt/kestrome >/dev/null
diff <(expected "$work/dest/opt/kestrome" | sort) <(find "$work/dest" -type f | sort) || fail "files installed under DESTDIR"

p=$work/prefix
desktop-file-validate "$p/share/applications/$id.desktop" || fail "desktop-file-validate"
grep -qx 'MimeType=application/x-srtm-hgt;' "$p/share/applications/$id.desktop" || fail "no MimeType in the desktop entry"
grep -qx "Icon=$id" "$p/share/applications/$id.desktop" || fail "the desktop entry does not name the icon"
appstreamcli validate --no-net "$p/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
for tag in description screenshot content_rating; do
  grep -q "<$tag" "$p/share/metainfo/$id.metainfo.xml" || fail "no $tag in the metainfo"
done

# The MIME type is known once its database is built, and a .hgt file is of it.
mkdir -p "$work/mime/packages"
cp "$p/share/mime/packages/$id.xml" "$work/mime/packages/"
update-mime-database "$work/mime" || fail "update-mime-database"
grep -q '^application/x-srtm-hgt:\*\.hgt$' "$work/mime/globs" || fail "no *.hgt glob: $(cat "$work/mime/globs")"

# The icons are the sizes their folders say.
for size in 16 32 48 64 128 256 512; do
  got=$(identify -format '%wx%h' "$p/share/icons/hicolor/${size}x${size}/apps/$id.png")
  [[ $got == "${size}x${size}" ]] || fail "icon ${size}x${size} is $got"
done

# The man pages render without a warning.
for page in kestrome kestrome-cli; do
  warnings=$(MANWIDTH=80 man --warnings -l "$p/share/man/man1/$page.1" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man $page: $warnings"
  MANWIDTH=80 man -l "$p/share/man/man1/$page.1" 2>/dev/null | grep -q "^NAME" || fail "man $page shows no NAME section"
done
echo "installed files: all in place and valid"
