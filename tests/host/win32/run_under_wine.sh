#!/usr/bin/env bash
# Cross-compiles the host's Win32 steps with mingw-w64 and checks them under Wine.
# Exit code 77 (skipped) when the cross compiler or Wine is not installed.
set -euo pipefail
root="$1"
out="$2"

source "$root/tests/support/wine_check.sh"
cxx=x86_64-w64-mingw32-g++
wine_check_require "$cxx" wine

mkdir -p "$out"
wine_check_start_prefix "$out"

exe="$out/win32_host_check.exe"
"$cxx" -std=c++20 -O0 -Wall -Wextra -Wpedantic -Werror -static -I"$root" \
    "$root"/host/win32/*.cpp "$root/host/window_metrics.cpp" \
    "$root/tests/host/win32/win32_host_check.cpp" \
    -o "$exe" -ldwmapi -lole32 -lshell32 -ladvapi32
# The resource scripts (version block, manifests) must compile too.
x86_64-w64-mingw32-windres -I"$root/host/win32" "$root/host/win32/velmora.rc" -o "$out/velmora_rc.o"
x86_64-w64-mingw32-windres -I"$root/plugin" "$root/plugin/kestro_barcode_scanner_plugin.rc" \
    -o "$out/plugin_rc.o"

wine_check_wait_prefix

wine "$exe" units uno "dos tres"
echo "conversions, arguments, COM apartment and DPI: passed"

key='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
theme() {
    echo "AppsUseLightTheme: $1"
    local attempt rc
    for attempt in 1 2 3; do
        rc=0
        wine "$exe" theme "$2" || rc=$?
        # 3: Wine could not make a window yet (its desktop was still starting).
        [ "$rc" -ne 3 ] && return "$rc"
        sleep 2
    done
    return 3
}
wine reg add "$key" /v AppsUseLightTheme /t REG_DWORD /d 0 /f >/dev/null
theme "REG_DWORD 0" dark
wine reg add "$key" /v AppsUseLightTheme /t REG_DWORD /d 1 /f >/dev/null
theme "REG_DWORD 1" light
wine reg add "$key" /v AppsUseLightTheme /t REG_DWORD /d 7 /f >/dev/null
theme "REG_DWORD 7" light
wine reg add "$key" /v AppsUseLightTheme /t REG_SZ /d 0 /f >/dev/null
theme "REG_SZ 0" none
wine reg delete "$key" /v AppsUseLightTheme /f >/dev/null
theme "missing" none
echo "all Win32 checks passed"
