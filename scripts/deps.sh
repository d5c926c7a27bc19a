# Sourced by the scripts: the Debian packages of scripts/debian-packages.txt,
# tier by tier, and the installing of those a job needs and lacks.
#
#   collection_packages [TIER...]   the packages of any of the tiers (every one when none is named)
#   package_tiers                   every tier the list names
#   preset_tiers PRESET...          the tiers that building and testing those presets needs
#   listed_presets                  the presets whose tiers the list says
#   ensure_packages TIER...         installs what those tiers lack, or says how and returns 2
#   install_packages WHY PACKAGE... the same for packages named, saying WHY first
#
# A missing package is installed with apt-get as root, with sudo apt-get as a
# user who has sudo; otherwise, or when apt-get fails, the exact command is
# printed and the job stops before any compiler error can happen.
# COLLECTION_NO_INSTALL=1 (scripts/tour --no-install) only names the command.

package_list=$(dirname "${BASH_SOURCE[0]}")/debian-packages.txt

# The package lines of the list, without comments, blank lines and the preset lines.
package_lines() {
    sed -e 's/#.*//' -e '/^[[:space:]]*$/d' -e '/^preset:/d' "$package_list"
}

collection_packages() {
    package_lines |
        awk -v wanted="$*" '
            BEGIN { n = split(wanted, w, " "); for (i = 1; i <= n; i++) want[w[i]] = 1 }
            {
                if (n == 0) { print $1; next }
                m = split($2, tiers, ",")
                for (i = 1; i <= m; i++) if (tiers[i] in want) { print $1; next }
            }'
}

package_tiers() {
    package_lines | awk '{print $2}' | tr ',' '\n' | awk '!seen[$0]++' | tr '\n' ' '
}

# What a tier is for, in the line that says what is being installed.
tier_purpose() {
    case "$1" in
        tour) echo "to build the programs and the tour" ;;
        tests) echo "to build and run the test suite" ;;
        clang) echo "for the second compiler, clang with libomp" ;;
        windows) echo "for the Windows suite (MinGW-w64, Wine)" ;;
        sanitizers) echo "for the sanitizer suites" ;;
        fuzz) echo "for fuzzing" ;;
        bench) echo "for the benchmarks and their report" ;;
        lab) echo "for the race lab" ;;
        fresh-root) echo "to make a fresh Debian root" ;;
        *) echo "for $1" ;;
    esac
}

# Every build needs the tour's tier; the rest comes with the preset, as the
# list's "preset:" lines say (a preset they do not name needs the tests' tier).
preset_tiers() {
    sed -e 's/#.*//' "$package_list" | awk -v wanted="$*" '
        BEGIN { n = split(wanted, w, " "); print "tour" }
        $1 == "preset:" {
            m = split($2, names, ",")
            for (i = 1; i <= m; i++) tiers_of[names[i]] = $3
        }
        END {
            for (i = 1; i <= n; i++) {
                list = (w[i] in tiers_of) ? tiers_of[w[i]] : "tests"
                k = split(list, t, ",")
                for (j = 1; j <= k; j++) if (t[j] != "-") print t[j]
            }
        }' | awk '!seen[$0]++' | tr '\n' ' '
}

# The presets the list's "preset:" lines name.
listed_presets() {
    sed -e 's/#.*//' "$package_list" | awk '$1 == "preset:" { print $2 }' | tr ',' '\n'
}

# The packages named that are not installed.
not_installed() {
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' || echo "$package"
    done
}

# One progress line for a count of steps: rewritten in place on a terminal,
# a plain line every 25 steps and at the last one otherwise.
show_count() {  # <verb> <step> <total>
    if [ -t 1 ]; then
        printf '\r\033[K  %s %s of %s' "$1" "$2" "$3"
    elif [ $(($2 % 25)) = 0 ] || [ "$2" = "$3" ]; then
        echo "  $1 $2 of $3"
    fi
}

end_count() {
    if [ -t 1 ]; then printf '\r\033[K'; fi
}

# apt-get install, its output in a log and a count of the packages set up on
# the screen. apt-get sets up the packages it upgrades as well as those it
# installs anew, and may name a package twice: each is counted once, against
# both numbers of its summary line, and the count never passes its total.
apt_install() {  # <log> <command...>
    local log=$1 line total=0 step=0 package
    local -A seen=()
    shift
    : >"$log"
    { DEBIAN_FRONTEND=noninteractive "$@" 2>&1; echo "exit status $?"; } | while IFS= read -r line; do
        printf '%s\n' "$line" >>"$log"
        if [[ $line =~ ^([0-9]+)\ upgraded,\ ([0-9]+)\ newly\ installed ]]; then
            total=$((BASH_REMATCH[1] + BASH_REMATCH[2]))
        elif [[ $line =~ ^Setting\ up\ ([^ ]+) ]] && [ "$total" != 0 ]; then
            package=${BASH_REMATCH[1]%%:*}
            [ -z "${seen[$package]:-}" ] && [ "$step" -lt "$total" ] || continue
            seen[$package]=1
            step=$((step + 1))
            show_count "packages set up:" "$step" "$total"
        fi
    done
    end_count
    tail -n 1 "$log" | grep -qx 'exit status 0'
}

ensure_packages() {
    local tier purposes=()
    for tier in "$@"; do purposes+=("$(tier_purpose "$tier")"); done
    local why
    why=$(printf '%s; ' "${purposes[@]}")
    install_packages "${why%; }" $(not_installed $(collection_packages "$@"))
}

# Installs the packages named, saying why first; or prints how and returns 2.
install_packages() {  # <why> <package...>
    local why=$1
    shift
    [ $# -gt 0 ] || return 0
    local missing="$*"
    local log=${TMPDIR:-/tmp}/collection-apt.$$.log
    if [ -n "${COLLECTION_NO_INSTALL:-}" ] && [ "$COLLECTION_NO_INSTALL" != 0 ]; then
        :
    elif [ "$(id -u)" = 0 ]; then
        echo "Installing the Debian packages $missing ($why) ..."
        if apt_install "$log" apt-get update -q && apt_install "$log" apt-get install -y -q $missing; then
            rm -f "$log"
            echo "Installed."
            return 0
        fi
        tail -n 15 "$log" >&2
        echo "apt-get failed (the whole log is in $log)." >&2
    elif command -v sudo >/dev/null && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
        # apt-get asks before it installs when someone is there to answer.
        local answer=-y
        [ -t 0 ] && answer=
        echo "Installing the Debian packages $missing ($why) with sudo apt-get ..."
        if sudo apt-get install $answer $missing; then
            return 0
        fi
        echo "The install did not succeed." >&2
    fi
    echo "These Debian packages are missing: $missing ($why)." >&2
    if [ "$(id -u)" = 0 ]; then
        echo "Install them with:  apt-get update && apt-get install -y $missing" >&2
    elif command -v sudo >/dev/null; then
        echo "Install them with:  sudo apt-get update && sudo apt-get install -y $missing" >&2
    else
        echo "Install them as root with:  apt-get update && apt-get install -y $missing" >&2
    fi
    return 2
}
