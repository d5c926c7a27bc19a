# Sourced by the scripts: makes sure the Debian packages of
# scripts/debian-packages.txt are there. A missing one is installed only when
# running as root in CI; anywhere else the script names it and stops, so that
# a missing package never ends in a compiler error.
collection_packages() {
    sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$(dirname "${BASH_SOURCE[0]}")/debian-packages.txt" | awk '{print $1}'
}

missing_packages() {
    local package
    for package in $(collection_packages); do
        dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' || echo "$package"
    done
}

ensure_packages() {
    local missing
    missing=$(missing_packages | tr '\n' ' ')
    [ -z "${missing// /}" ] && return 0
    if [ "$(id -u)" = 0 ] && [ -n "${CI:-}" ]; then
        echo "Installing missing packages: $missing"
        apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing || return 1
        return 0
    fi
    echo "These Debian packages are missing: $missing" >&2
    echo "Install them with:  sudo apt-get install $missing" >&2
    return 1
}
