# Sourced by scripts/test: the Windows suite, which cross-builds every program
# with MinGW-w64 (preset windows) and runs the test suite of this machine
# (preset windows-wine) against those executables under Wine, in Xvfb for the
# windows of the image programs.

# The settings of the windows-wine test preset, for the Wine calls made here.
# Wine runs as a Japanese Windows does, with code page 932 for the texts that
# the programs hand to the window system; the locale is made here, once.
wine_settings() {
    export WINEPREFIX="$PWD/build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wine_locale="$PWD/build/locale"
}

wine() {
    LOCPATH="$wine_locale" LC_ALL=ja_JP.UTF-8 command wine "$@"
}

wineboot() {
    LOCPATH="$wine_locale" LC_ALL=ja_JP.UTF-8 command wineboot "$@"
}

# Japanese (code page 932) for the suite; the tests that check a Western
# Windows (code page 1252) start their Wine programs with en_US.UTF-8.
make_wine_locale() {
    mkdir -p "$wine_locale"
    local name
    for name in ja_JP en_US; do
        [ -d "$wine_locale/$name.UTF-8" ] && continue
        localedef -i "$name" -f UTF-8 "$wine_locale/$name.UTF-8" 2>/dev/null || [ -d "$wine_locale/$name.UTF-8" ] || return 1
    done
}

# Starts one X server and one wineserver for the whole suite: every test's
# Wine process then joins them instead of paying for a start of its own. A
# new Wine prefix is made first, once, since that takes seconds.
start_wine_session() {
    wine_settings
    make_wine_locale
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "Making the Wine prefix $WINEPREFIX"
        wineboot -i >/dev/null 2>&1
        wineserver -w
    fi
    local display_file
    display_file=$(mktemp)
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$display_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    local tries=0
    while [ ! -s "$display_file" ] && [ $tries -lt 100 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    export DISPLAY=":$(head -n 1 "$display_file")"
    rm -f "$display_file"
    [ "$DISPLAY" != ":" ] || { echo "Xvfb did not start" >&2; return 1; }
    # A server left running for this prefix (by a run by hand) may hold
    # another locale: the suite starts its own.
    wineserver -k 2>/dev/null || true
    wineserver -w
    wineserver -p
    # Wine's own services start with the first program; start them here, so
    # that no test pays for them or takes them down with its process group.
    wine cmd /c exit >/dev/null 2>&1
    # A window of Wine's own stays open on this display for the whole suite,
    # so that Wine's desktop, and with it the X11 driver that every window of
    # the suite uses, lives from the first test to the last: a desktop left
    # without windows ends, and the next program (maybe one that a test starts
    # without DISPLAY) would start a new one.
    wine notepad >/dev/null 2>&1 &
}

stop_wine_session() {
    wine_settings
    wineserver -k 2>/dev/null || true
    [ -z "${xvfb_pid:-}" ] || kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
}

windows_suite() {
    local jobs=$1
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j "$jobs"
    cmake --build --preset windows --target package >/dev/null
    cmake --preset windows-wine >/dev/null
    cmake --build --preset windows-wine -j "$jobs"
    trap stop_wine_session EXIT
    start_wine_session
    local status=0
    ctest --preset windows-wine -j "$jobs" || status=$?
    stop_wine_session
    trap - EXIT
    return $status
}
