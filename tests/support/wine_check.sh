# Sourced by the checks that cross-compile Windows code with mingw-w64 and run it under Wine.

# Exits 77 (skipped) when one of the tools is not installed.
wine_check_require() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "skipped: $tool is not installed"
            exit 77
        fi
    done
}

# A prefix of our own under $1, no display (Wine's null graphics driver) and no add-on
# installers. Creating it takes a while, so it runs in the background beside the compiler;
# wine_check_wait_prefix waits for it.
wine_check_start_prefix() {
    export WINEPREFIX="$1/wineprefix"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    rm -rf "$WINEPREFIX"
    trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null &
    wine_check_prefix_job=$!
}

# The prefix's first update goes on in the background; let it finish before the checks.
wine_check_wait_prefix() {
    wait "$wine_check_prefix_job"
    timeout 120 wineserver -w || true
}
