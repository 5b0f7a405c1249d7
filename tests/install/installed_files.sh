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
  echo "$p/share/doc/kestrome/changelog.gz"
  echo "$p/share/doc/kestrome/copyright"
  echo "$p/share/man/man1/kestrome-cli.1.gz"
  echo "$p/share/man/man1/kestrome.1.gz"
  echo "$p/share/metainfo/$id.metainfo.xml"
  echo "$p/share/mime/packages/$id.xml"
  echo "$p/lib/systemd/system/kestrome-serve.service"
  echo "$p/etc/default/kestrome-serve"
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
diff <(expected "$work/prefix" | sort) <(find "$work/prefix" -type f | sort) || fail "files installed under the prefix"
DESTDIR="$work/dest" cmake --install "$build" --prefix /opt/kestrome >/dev/null
diff <(expected "$work/dest/opt/kestrome" | sort) <(find "$work/dest" -type f | sort) || fail "files installed under DESTDIR"

p=$work/prefix
desktop-file-validate "$p/share/applications/$id.desktop" || fail "desktop-file-validate"
grep -qx 'MimeType=application/x-srtm-hgt;application/x-srtm-hgt-zip;application/x-srtm-hgt-gzip;application/x-nasadem-hgt-zip;image/tiff;' \
  "$p/share/applications/$id.desktop" || fail "the desktop entry lacks the tiles' MIME types"
grep -qx "Icon=$id" "$p/share/applications/$id.desktop" || fail "the desktop entry does not name the icon"
appstreamcli validate --no-net "$p/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
for tag in description screenshot content_rating; do
  grep -q "<$tag" "$p/share/metainfo/$id.metainfo.xml" || fail "no $tag in the metainfo"
done

# The MIME types are known once their database is built, beside the
# system's: a tile is of the tile type, and a downloaded tile, zipped or
# gzipped, of its own type rather than a plain archive's.
mkdir -p "$work/mime/packages"
cp "$p/share/mime/packages/$id.xml" "$work/mime/packages/"
update-mime-database "$work/mime" || fail "update-mime-database"
grep -q '^application/x-srtm-hgt:\*\.hgt$' "$work/mime/globs" || fail "no *.hgt glob: $(cat "$work/mime/globs")"
mkdir -p "$work/files"
head -c 2884802 /dev/zero > "$work/files/N45E006.hgt"
gzip -c "$work/files/N45E006.hgt" > "$work/files/N45E006.hgt.gz"
for name in N45E006.hgt.zip N45E006.SRTMGL1.hgt.zip N45E006.SRTMGL3.hgt.zip; do
  (cd "$work/files" && zip -q "$name" N45E006.hgt)
done
(cd "$work/files" && zip -q other.zip N45E006.hgt && gzip -c N45E006.hgt > other.gz)
type_of() { XDG_DATA_HOME=$work XDG_DATA_DIRS=/usr/share gio info -a standard::content-type "$work/files/$1" |
            sed -n 's/^ *standard::content-type: //p'; }
for file in N45E006.hgt:application/x-srtm-hgt N45E006.hgt.gz:application/x-srtm-hgt-gzip \
            N45E006.hgt.zip:application/x-srtm-hgt-zip N45E006.SRTMGL1.hgt.zip:application/x-srtm-hgt-zip \
            N45E006.SRTMGL3.hgt.zip:application/x-srtm-hgt-zip other.zip:application/zip other.gz:application/gzip; do
  got=$(type_of "${file%%:*}")
  [[ $got == "${file#*:}" ]] || fail "${file%%:*} is of type '$got', not ${file#*:}"
done

# The icons are the sizes their folders say.
for size in 16 32 48 64 128 256 512; do
  got=$(identify -format '%wx%h' "$p/share/icons/hicolor/${size}x${size}/apps/$id.png")
  [[ $got == "${size}x${size}" ]] || fail "icon ${size}x${size} is $got"
done

# The man pages, compressed, render without a warning.
for page in kestrome kestrome-cli; do
  warnings=$(MANWIDTH=80 man --warnings -l "$p/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man $page: $warnings"
  MANWIDTH=80 man -l "$p/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^NAME" || fail "man $page shows no NAME section"
done
# The changelog's newest entry is this version.
version=$("$p/bin/kestrome-cli" --version | sed 's/.* //')
zcat "$p/share/doc/kestrome/changelog.gz" | head -n1 | grep -q "^kestrome ($version) " ||
  fail "the changelog does not start with version $version: $(zcat "$p/share/doc/kestrome/changelog.gz" | head -n1)"
# The service: its unit names the settings file and the program as
# installed, and is not enabled (nothing links it into a target).
unit=$p/lib/systemd/system/kestrome-serve.service
grep -qx 'EnvironmentFile=/etc/default/kestrome-serve' "$unit" || fail "the unit does not read /etc/default/kestrome-serve"
grep -q '^ExecStart=/usr/bin/kestrome-cli serve \$KESTROME_DATASETS ' "$unit" || fail "the unit's ExecStart"
[[ -z $(find "$work/prefix" -path '*wants*') ]] || fail "the service is enabled by the install"
(set -a; . "$p/etc/default/kestrome-serve"; [[ $KESTROME_DATASETS == *=* && $KESTROME_LISTEN == 127.0.0.1:5000 ]]) ||
  fail "the settings file does not define the datasets and the address"
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify "$unit" 2>&1 | grep -v "kestrome-cli.*No such file" | grep -q . &&
    fail "systemd-analyze verify: $(systemd-analyze verify "$unit" 2>&1)"
fi
echo "installed files: all in place and valid"
