#!/usr/bin/env bash
# The .deb that `make package` builds holds the installed files, takes its
# dependencies from dpkg-shlibdeps, and its programs start once unpacked.
# Usage: package_installs.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/../e2e/lib.bash"
work=$(mktemp -d /tmp/kestrome-package-XXXXXX)
pid=""
trap '[[ -n $pid ]] && kill $pid 2>/dev/null; rm -rf "$work"' EXIT
command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null ||
  { echo "SKIP: dpkg-deb or dpkg-shlibdeps is missing here"; exit 0; }

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null) || fail "cpack"
deb=$(ls "$work"/out/kestrome_*.deb)
[[ $(basename "$deb") == kestrome_1.4_$(dpkg --print-architecture).deb ]] || fail "package name: $(basename "$deb")"

dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort > "$work/list"
id=example.perendal.Kestrome
for f in ./usr/bin/kestrome ./usr/bin/kestrome-cli ./usr/share/applications/$id.desktop \
         ./usr/share/icons/hicolor/scalable/apps/$id.svg ./usr/share/icons/hicolor/512x512/apps/$id.png \
         ./usr/share/metainfo/$id.metainfo.xml ./usr/share/mime/packages/$id.xml \
         ./usr/share/man/man1/kestrome.1.gz ./usr/share/man/man1/kestrome-cli.1.gz \
         ./usr/share/doc/kestrome/copyright ./usr/share/doc/kestrome/changelog.gz \
         ./usr/lib/systemd/system/kestrome-serve.service ./etc/default/kestrome-serve; do
  grep -qx "$f" "$work/list" || fail "$f is not in the package"
done
[[ $(wc -l < "$work/list") -eq 19 ]] || fail "the package holds other files: $(cat "$work/list")"
dpkg-deb -I "$deb" conffiles | grep -qx /etc/default/kestrome-serve || fail "the settings are no conffile"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libwxbase3.2-1 libwxgtk3.2-1 libdeflate0 libc6 libcurl4 libmicrohttpd12; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done

# Lintian finds no error and no warning. Of its information tags only these
# stay: three texts the program shows, kept as users' scripts may match them
# ("Completed Succesfully.", "Error: HGT data not intialised"), bytes of the
# embedded icon that happen to read "ADDd", and "lon", a longitude column name
# that the points command recognises and the man page lists; and the service,
# which ships for systemd alone (not enabled: anyone else starts
# kestrome-cli serve as they start any program).
if command -v lintian >/dev/null; then
  lintian -I --tag-display-limit 0 "$deb" > "$work/lintian" 2>/dev/null || true
  allowed='^I: kestrome: (spelling-error-in-binary (ADDd Add|Succesfully Successfully|intialised initialised|lon long) |typo-in-manual-page lon long |package-supports-alternative-init-but-no-init.d-script \[usr/lib/systemd/system/kestrome-serve.service\]$)'
  if grep -Ev "$allowed" "$work/lintian" | grep -q .; then
    fail "lintian: $(grep -Ev "$allowed" "$work/lintian")"
  fi
else
  echo "lintian is not installed here: the package was not checked by it" >&2
fi

dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/kestrome-cli" --version | grep -qx 'kestrome-cli (Kestrome) 1.4' || fail "kestrome-cli --version"
"$work/root/usr/bin/kestrome" --version | grep -qx 'kestrome (Kestrome) 1.4' || fail "kestrome --version"
# The unpacked command line converts a tile ...
perl -e 'for my $i (0..1200) { print pack("n*", map { ($i + $_) % 900 } 0..1200) }' > "$work/N45E006.hgt"
"$work/root/usr/bin/kestrome-cli" tile --quiet "$work/N45E006.hgt" "$work/out.csv" || fail "kestrome-cli tile"
[[ $(wc -l < "$work/out.csv") -eq 1208 ]] || fail "kestrome-cli wrote $(wc -l < "$work/out.csv") lines"
# ... and the unpacked window starts, with the tile given to it.
"$work/root/usr/bin/kestrome" "$work/N45E006.hgt" &
pid=$!
main=$(wait_visible "Kestrome" 20) || fail "the unpacked kestrome shows no window"
press "$main" Escape
for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
wait $pid || fail "kestrome ended with status $?"
pid=""
echo "package: $(basename "$deb"), Depends: $depends; both programs start"
