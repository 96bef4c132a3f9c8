#!/bin/bash
# Builds the Debian package from a configured and built build folder and checks it:
# its name, control fields and contents (dpkg-deb), lintian (no tag, down to the
# pedantic and informational ones), the files
# in place in a throwaway root (dpkg -x), the desktop entry and AppStream data
# accepted by their validators, the licence named in the copyright file, the icon
# in every size the desktops look up, and apt able to install it (simulated).
# The program's loader, in a probe put in the root's bin folder, must find the
# player module where the package installed it.
#   check_deb.sh BUILD_DIR VERSION MODULE_PROBE
set -euo pipefail
build=$1
version=$2
probe=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$out/deb" >"$out/cpack.log") || { cat "$out/cpack.log"; fail "cpack"; }
arch=$(dpkg --print-architecture)
deb="$out/deb/quillbell_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); made: $(ls "$out/deb")"
echo "made $(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Package)" = quillbell ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# From the binary's libraries, and the runtime packages it loads or names.
for wanted in 'libc6 ' 'libqt6widgets6 ' 'libqt6core6 ' 'libgstreamer1.0-0 ' \
              fonts-dseg fonts-comic-neue fonts-liberation timgm6mb-soundfont \
              gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad \
              gstreamer1.0-libav 'gstreamer1.0-pulseaudio | gstreamer1.0-alsa' gstreamer1.0-x libpulse0 \
              qt6-qpa-plugins qt6-translations-l10n; do
  case "$depends, " in *"$wanted"*) ;; *) fail "Depends lacks $wanted" ;; esac
done

[ "$(dpkg-deb -f "$deb" Suggests)" = qt6-wayland ] || fail "Suggests: $(dpkg-deb -f "$deb" Suggests), not qt6-wayland"

icon_sizes=(16 22 24 32 48 64 128 256)
icons=()
for side in "${icon_sizes[@]}"; do icons+=("usr/share/icons/hicolor/${side}x${side}/apps/quillbell.png"); done
files=(usr/bin/quillbell usr/lib/quillbell/media/libquillbell-gstreamer.so usr/share/applications/quillbell.desktop
       "${icons[@]}"
       usr/share/metainfo/org.quillbell.Quillbell.metainfo.xml
       usr/share/man/man1/quillbell.1.gz usr/share/doc/quillbell/copyright
       usr/share/doc/quillbell/changelog.gz)
listing=$(dpkg-deb -c "$deb")
for f in "${files[@]}"; do
  grep -q " \./$f\$" <<<"$listing" || fail "the package lacks /$f"
done
stray=$(awk '{print $6}' <<<"$listing" | grep -v '^\./usr/\(bin\|share\|lib/quillbell\)/' \
        | grep -v '^\./\(usr/\(lib/\(quillbell/\)\?\)\?\)\?$' || true)
[ -z "$stray" ] || fail "files outside /usr/bin, /usr/lib/quillbell and /usr/share: $stray"

# Any tag fails, and so does lintian failing to run, which also says so.
lintian --pedantic --info --tag-display-limit 0 "$deb" >"$out/lintian.raw" 2>&1 || true
grep -v '^running with root privileges is not recommended!$' "$out/lintian.raw" >"$out/lintian.log" || true
[ ! -s "$out/lintian.log" ] || { cat "$out/lintian.log"; fail "lintian: $(grep -c . "$out/lintian.log") lines"; }
echo "lintian --pedantic: no tags"

root="$out/root"
dpkg -x "$deb" "$root"
for f in "${files[@]}"; do [ -s "$root/$f" ] || fail "/$f is not in place"; done
[ -x "$root/usr/bin/quillbell" ] || fail "/usr/bin/quillbell is not executable"
file -b "$root/usr/bin/quillbell" | grep -q 'ELF.*, stripped' || fail "the program is not a stripped ELF"
for side in "${icon_sizes[@]}"; do
  file -b "$root/usr/share/icons/hicolor/${side}x${side}/apps/quillbell.png" | grep -q "^PNG image data, $side x $side," \
    || fail "the ${side}x${side} icon is not a $side px PNG"
done
copyright="$root/usr/share/doc/quillbell/copyright"
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "the copyright file is not machine-readable"
awk '/^Files: \*$/ { all = 1; next } all && /^License:/ { print; exit }' "$copyright" | grep -qx 'License: GPL-3+' \
  || fail "the copyright file does not put all files under GPL-3+"
grep -q '^ *On Debian systems, the complete text of the GNU General Public License$' "$copyright" \
  && grep -q '/usr/share/common-licenses/GPL-3"' "$copyright" || fail "the copyright file does not point at GPL-3's text"
grep -qx '  <project_license>GPL-3.0-or-later</project_license>' \
  "$root/usr/share/metainfo/org.quillbell.Quillbell.metainfo.xml" || fail "AppStream names no GPL-3.0-or-later licence"
grep -qx 'Keywords\[ru\]=будильник;часы;alarm;clock;' "$root/usr/share/applications/quillbell.desktop" \
  || fail "the desktop entry's Russian keywords"
file -b "$root/usr/lib/quillbell/media/libquillbell-gstreamer.so" | grep -q 'ELF.*shared object.*, stripped' \
  || fail "the player module is not a stripped shared object"
! ldd "$root/usr/bin/quillbell" | grep 'not found' || fail "libraries missing"
! ldd "$root/usr/lib/quillbell/media/libquillbell-gstreamer.so" | grep 'not found' || fail "the player module's libraries missing"
cp "$probe" "$root/usr/bin/"
"$root/usr/bin/$(basename "$probe")" || fail "the program would not find its player module"
desktop-file-validate "$root/usr/share/applications/quillbell.desktop" || fail "desktop-file-validate"
# The component's id keeps the capitals it was published with.
metainfo="$root/usr/share/metainfo/org.quillbell.Quillbell.metainfo.xml"
appstreamcli validate --no-net --pedantic --no-color "$metainfo" >"$out/appstream.log" 2>&1 \
  || { cat "$out/appstream.log"; fail "appstreamcli validate"; }
! grep '^[EWIP]: ' "$out/appstream.log" | grep -v ': cid-contains-uppercase-letter ' \
  || fail "appstreamcli validate --pedantic found more than the id's capitals"
grep -q '<launchable type="desktop-id">quillbell.desktop</launchable>' "$metainfo" \
  || fail "AppStream does not launch the desktop entry"
grep -q "<release version=\"$version\" date=\"" "$metainfo" || fail "AppStream lists no release $version"
grep -q '<content_rating type="oars-1.1"' "$metainfo" || fail "AppStream has no OARS content rating"

if command -v apt-get >/dev/null; then
  apt-get install --simulate "$deb" >"$out/apt.log" 2>&1 || { cat "$out/apt.log"; fail "apt cannot install it"; }
  grep -q '^Inst quillbell' "$out/apt.log" || { cat "$out/apt.log"; fail "apt would not install quillbell"; }
  echo "apt install (simulated): $(grep -c '^Inst ' "$out/apt.log") packages"
fi
echo "package checks passed"
