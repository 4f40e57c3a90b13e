#!/usr/bin/env bash
# Cross-compiles the Windows spooler layer with mingw-w64 and checks it under Wine.
# Exit code 77 (skipped) when the cross compiler or Wine is not installed.
set -euo pipefail
root="$1"
out="$2"

cxx=x86_64-w64-mingw32-g++
if ! command -v "$cxx" >/dev/null || ! command -v wine >/dev/null; then
    echo "skipped: $cxx or wine is not installed"
    exit 77
fi

mkdir -p "$out"
export WINEPREFIX="$out/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null &
prefix_job=$!

exe="$out/windows_raw_printer_check.exe"
"$cxx" -std=c++20 -O0 -Wall -Wextra -Wpedantic -Werror -static -I"$root" \
    "$root/platform/spooler/win32/windows_raw_printer.cpp" \
    "$root/tests/platform/spooler/win32/windows_raw_printer_check.cpp" \
    -o "$exe"

wait "$prefix_job"
timeout 120 wineserver -w || true
wine "$exe"
