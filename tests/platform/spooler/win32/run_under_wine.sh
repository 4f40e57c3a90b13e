#!/usr/bin/env bash
# Cross-compiles the Windows spooler layer with mingw-w64 and checks it under Wine.
# Exit code 77 (skipped) when the cross compiler or Wine is not installed.
set -euo pipefail
root="$1"
out="$2"

source "$root/tests/support/wine_check.sh"
cxx=x86_64-w64-mingw32-g++
wine_check_require "$cxx" wine

mkdir -p "$out"
wine_check_start_prefix "$out"

exe="$out/windows_raw_printer_check.exe"
"$cxx" -std=c++20 -O0 -Wall -Wextra -Wpedantic -Werror -static -I"$root" \
    "$root/platform/spooler/win32/windows_raw_printer.cpp" \
    "$root/tests/platform/spooler/win32/windows_raw_printer_check.cpp" \
    -o "$exe"

wine_check_wait_prefix
wine "$exe"
