#!/usr/bin/env bash
# Cross-compiles the host's Win32 steps with mingw-w64 and checks them under Wine.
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
# A prefix of our own, no display (Wine's null graphics driver) and no add-on installers.
export WINEPREFIX="$out/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# Creating the prefix takes a while, so it runs beside the compiler.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null &
prefix_job=$!

exe="$out/win32_host_check.exe"
"$cxx" -std=c++20 -O0 -Wall -Wextra -Wpedantic -Werror -static -I"$root" \
    "$root"/host/win32/*.cpp "$root/host/window_metrics.cpp" \
    "$root/tests/host/win32/win32_host_check.cpp" \
    -o "$exe" -ldwmapi -lole32 -lshell32 -ladvapi32
# The resource scripts (version block, manifests) must compile too.
x86_64-w64-mingw32-windres -I"$root/host/win32" "$root/host/win32/velmora.rc" -o "$out/velmora_rc.o"
x86_64-w64-mingw32-windres -I"$root/plugin" "$root/plugin/kestro_barcode_scanner_plugin.rc" \
    -o "$out/plugin_rc.o"

wait "$prefix_job"
# The prefix's first update goes on in the background; let it finish before the checks.
timeout 120 wineserver -w || true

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
