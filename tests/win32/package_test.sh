#!/usr/bin/env bash
# What `make windows` puts into a user's hands for one width
# (scripts/windows-package.sh): the zip holds one folder
# ddsdial-VERSION-WIDTH\ with ddsdial.exe, README.txt, LICENSE.txt and
# NOTICES.txt, each text with Windows' line ends; README.txt speaks of this
# width, says which download to pick, the Windows versions and the typing
# rule a first try meets; NOTICES.txt carries the notices of the MinGW-w64
# runtime and winpthreads. The MSI asks Windows for a per-user installation
# without an administrator, which Wine cannot show (it runs everything as
# one): no ALLUSERS, and the summary's flag "elevated privileges are not
# required".
#   package_test.sh DDSDIAL.exe win32|win64 VERSION OUT_DIR
set -euo pipefail
exe=$1 width=$2 version=$3 out=$4
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out"
made=$("$root/scripts/windows-package.sh" "$exe" "$width" "$version" "$out")
case $width in win32) bits=32 arch=x86 other=64 ;; *) bits=64 arch=x64 other=32 ;; esac
name=ddsdial-$version-$width
zip=$out/$name.zip msi=$out/ddsdial-$version-$arch.msi
[ "$made" = "$zip"$'\n'"$msi" ] || fail "windows-package.sh made: $made"

listing=$(unzip -Z1 "$zip" | sort | paste -sd' ')
[ "$listing" = "$name/ $name/LICENSE.txt $name/NOTICES.txt $name/README.txt $name/ddsdial.exe" ] ||
  fail "the zip holds: $listing"
unzip -q "$zip" -d "$out/unpacked"
folder=$out/unpacked/$name
cmp -s "$exe" "$folder/ddsdial.exe" || fail "the zip's ddsdial.exe is not the one built"
for f in README.txt LICENSE.txt NOTICES.txt; do
  [ -z "$(grep -v $'\r$' "$folder/$f" | head -n 1)" ] || fail "$f has a line without CR LF"
done
cmp -s <(tr -d '\r' <"$folder/LICENSE.txt") "$root/LICENSE" || fail "LICENSE.txt is not the project's LICENSE"

readme=$(tr -d '\r' <"$folder/README.txt")
says() { grep -qF -- "$1" <<<"$readme" || fail "README.txt does not say: $1"; }
says "ddsdial $version for $bits-bit Windows"
says "this is the $bits-bit program, from $name.zip"
says "ddsdial-$version-$arch.msi"
says "Windows Vista and every later version"
says "each of its last three places must hold a digit other than 0"
says "23.050.000"
! grep -qF "this is the $other-bit program" <<<"$readme" || fail "README.txt of the $bits-bit zip calls it $other-bit"
! grep -qE '@[A-Z]+@|^\[win' <<<"$readme" || fail "README.txt has a placeholder left: $(grep -E '@[A-Z]+@|^\[win' <<<"$readme" | head -n 1)"
underline=$(sed -n 2p <<<"$readme")
[ ${#underline} = "$(sed -n 1p <<<"$readme" | wc -L)" ] || fail "the title's underline is ${#underline} long"

notices=$(tr -d '\r' <"$folder/NOTICES.txt")
for part in "The MinGW-w64 runtime" "Licence: ZPL-2.1" "2. Redistributions in binary form must reproduce the accompanying" \
  "winpthreads, the POSIX threads of MinGW-w64" "Copyright: 2011-2016 mingw-w64 project" "Licence: BSD-3-clause-Lockless"; do
  grep -qF -- "$part" <<<"$notices" || fail "NOTICES.txt does not say: $part"
done

# The MSI as Windows reads it before it asks anything.
properties=$(msiinfo export "$msi" Property | tr -d '\r')
! grep -q '^ALLUSERS' <<<"$properties" || fail "the MSI sets ALLUSERS: a per-machine installation"
grep -qx $'UpgradeCode\t{67b25605-e659-4c06-9ae1-587a3b256e56}' <<<"$properties" || fail "not the product's fixed UpgradeCode"
grep -qx $'ProductVersion\t'"$version" <<<"$properties" || fail "the MSI's ProductVersion is not $version"
summary=$(msiinfo suminfo "$msi")
words=$(sed -n 's/^Source: \([0-9]*\).*/\1/p' <<<"$summary")
# Word Count: 2 compressed, 8 no elevation needed.
(((words & 8) != 0)) || fail "the MSI's summary asks for elevated privileges (Word Count $words)"
grep -q "^Template: $([ $arch = x64 ] && echo x64 || echo Intel);1033$" <<<"$summary" || fail "the MSI is not for $arch: $(grep Template <<<"$summary")"
echo "ok: $name.zip holds its folder with the program and its three texts; ddsdial-$version-$arch.msi is per-user"
