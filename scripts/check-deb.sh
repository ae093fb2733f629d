#!/usr/bin/env bash
# Builds the Debian package from a finished build (default build/) and checks
# that it holds the program (with its 3D plugin beside it when the build made
# one), its desktop entry and icon, the package type with its icon, the manual
# page and the copyright, dependencies worked out from the libraries the
# program and its plugin link, and that lintian finds no error in it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
rm -f "$build"/heliodex_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/heliodex_*.deb)
deb="${debs[0]}"
[ -f "$deb" ] || { echo "check-deb: cpack made no .deb in $build"; exit 1; }

failures=0
contents="$(dpkg-deb -c "$deb")"
plugin=()
libs=(libqt6widgets6 libzip4 libc6 libqt6sql6-sqlite)
if [ -f "$build/app/heliodex_model3d_vtk.so" ]; then
  # VTK comes in through the 3D plugin, which the program itself does not link.
  plugin=(./usr/lib/heliodex/heliodex_model3d_vtk.so)
  libs+=(libvtk9)
fi
for path in ./usr/lib/heliodex/heliodex ./usr/lib/heliodex/heliodex.ico ./usr/lib/heliodex/logo.png "${plugin[@]}" \
            ./usr/bin/heliodex ./usr/share/applications/heliodex.desktop \
            ./usr/share/icons/hicolor/256x256/apps/heliodex.png ./usr/share/mime/packages/heliodex.xml \
            ./usr/share/icons/hicolor/256x256/mimetypes/application-x-solpak.png \
            ./usr/share/man/man1/heliodex.1.gz ./usr/share/doc/heliodex/copyright \
            ./usr/share/doc/heliodex/changelog.Debian.gz; do
  grep -qE " ${path//./\\.}( |$)" <<<"$contents" || { echo "check-deb: $path missing"; failures=$((failures + 1)); }
done
grep -qE ' \./usr/bin/heliodex -> \.\./lib/heliodex/heliodex$' <<<"$contents" ||
  { echo "check-deb: usr/bin/heliodex is not the link to the program"; failures=$((failures + 1)); }

entry="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/heliodex.desktop)"
grep -qx 'Exec=heliodex %f' <<<"$entry" && grep -qx 'MimeType=application/x-solpak;' <<<"$entry" ||
  { echo "check-deb: the desktop entry does not open packages"; failures=$((failures + 1)); }
mime="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/mime/packages/heliodex.xml)"
grep -q 'type="application/x-solpak"' <<<"$mime" && grep -q 'pattern="\*\.solpak"' <<<"$mime" ||
  { echo "check-deb: the MIME file does not name *.solpak"; failures=$((failures + 1)); }
grep -q '<icon name="application-x-solpak"/>' <<<"$mime" ||
  { echo "check-deb: the MIME file does not name its icon"; failures=$((failures + 1)); }

man="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/heliodex.1.gz | gzip -dc)"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES 'EXIT STATUS'; do
  grep -qx "\.SH \"\?$section\"\?" <<<"$man" || { echo "check-deb: the manual page lacks $section"; failures=$((failures + 1)); }
done
copyright="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/heliodex/copyright)"
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' <<<"$copyright" &&
  grep -qx 'Upstream-Name: Heliodex' <<<"$copyright" && grep -q 'ZELTRAK' <<<"$copyright" ||
  { echo "check-deb: the copyright file is not the machine-readable one of Heliodex"; failures=$((failures + 1)); }

# Errors fail the check; warnings are shown.
# (Its note that it runs as root is left out.)
if ! lintian_out="$(lintian --fail-on error "$deb" 2>&1 | { grep -v '^running with root privileges' || true; })"; then
  echo "check-deb: lintian found errors:"
  echo "$lintian_out"
  failures=$((failures + 1))
elif [ -n "$lintian_out" ]; then
  echo "check-deb: lintian:"
  echo "$lintian_out"
fi

depends="$(dpkg-deb -f "$deb" Depends)"
for lib in "${libs[@]}"; do
  grep -q "$lib" <<<"$depends" || { echo "check-deb: Depends lacks $lib: $depends"; failures=$((failures + 1)); }
done

if ((failures)); then
  exit 1
fi
echo "check-deb: $(basename "$deb") holds the program${plugin:+, its 3D plugin}, desktop entry, icons, MIME type, manual page and copyright"
echo "check-deb: Depends: $depends"
