#!/usr/bin/env bash
# Cross-compiles the update installer's Windows steps with mingw-w64 and checks them under Wine
# against fake installers signed with throwaway certificates.
# Exit code 77 (skipped) when the cross compiler, Wine, openssl or osslsigncode is missing.
set -euo pipefail
root="$1"
out="$2"

source "$root/tests/support/wine_check.sh"
cxx=x86_64-w64-mingw32-g++
wine_check_require "$cxx" wine openssl osslsigncode

rm -rf "$out"
mkdir -p "$out/files"
wine_check_start_prefix "$out"

flags=(-std=c++20 -O0 -Wall -Wextra -Wpedantic -Werror -static -I"$root")
"$cxx" "${flags[@]}" "$root/app/services/win32/installer_win32.cpp" \
    "$root/tests/app/services/win32/installer_check.cpp" \
    -o "$out/installer_check.exe" -lwintrust -lcrypt32
"$cxx" "${flags[@]}" "$root/tests/app/services/win32/fake_installer.cpp" \
    -o "$out/files/unsigned.exe"

# Two code-signing certificates: the configured publisher's and someone else's.
certificate() {
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$2" \
        -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
        -keyout "$out/$1.key" -out "$out/$1.pem" 2>/dev/null
    openssl x509 -in "$out/$1.pem" -outform der -out "$out/$1.der"
}
certificate publisher "Velmora Pruebas"
certificate other "Otro Editor"
sign() {
    osslsigncode sign -h sha256 -certs "$out/$1.pem" -key "$out/$1.key" -n "Velmora" \
        -in "$out/files/unsigned.exe" -out "$out/files/$2" >/dev/null
}
sign publisher signed.exe
sign other other.exe
# One byte of the DOS stub's message changed after signing.
cp "$out/files/signed.exe" "$out/files/tampered.exe"
printf 'X' | dd of="$out/files/tampered.exe" bs=1 seek=80 conv=notrunc status=none

wine_check_wait_prefix

folder=$(winepath -w "$out/files")
wine "$out/installer_check.exe" "$folder" "$(winepath -w "$out/publisher.der")" \
    "$(winepath -w "$out/other.der")"
