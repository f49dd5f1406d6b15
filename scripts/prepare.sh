# Sourced by the scripts that build the project: the Debian packages each of them needs, their
# installation, and the configure-and-build step. Sets BUILD_DIR.

# Building and running the program; the CJK font, or the Chinese texts show as boxes.
BUILD_PACKAGES=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-qpa-plugins
    libcurl4-openssl-dev libmicrohttpd-dev libasound2-dev libopencc-dev
    fonts-wqy-microhei
    # The batch command's spreadsheets: XLSX written, and read from its zip and its XML.
    libxlsxwriter-dev libzip-dev libexpat1-dev
)
# A virtual display, the list of its windows and a screenshot, where there is no display.
HEADLESS_PACKAGES=(xvfb x11-utils imagemagick)
# The test suite, besides both of the above: GoogleTest, the HTTP library of the suites' own servers and
# clients, the QR decoder that reads the pictures back, the desktop file validators and the Debian package
# tools, the AT-SPI stack, the X input driver and clipboard reader, what the package test's network
# namespace needs, and Python for the converter's test.
TEST_PACKAGES=(
    libgtest-dev libcpp-httplib-dev zbar-tools
    desktop-file-utils appstream dpkg-dev
    xdotool xclip dbus-daemon dbus-bin at-spi2-core python3-pyatspi
    iproute2 procps python3
)

missing_packages() {
    local package
    for package in "$@"; do
        if [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]; then
            echo "$package"
        fi
    done
}

install_packages() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing Debian packages: ${missing[*]}"
    local apt=(apt-get)
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
            apt=(sudo apt-get)
        elif command -v sudo >/dev/null && [ -t 0 ]; then
            apt=(sudo apt-get)
        else
            echo "These Debian packages are missing and I cannot install them (not root, no sudo):" >&2
            echo "    ${missing[*]}" >&2
            echo "Install them with: apt-get install ${missing[*]}" >&2
            return 1
        fi
    fi
    export DEBIAN_FRONTEND=noninteractive
    if ! "${apt[@]}" install -y --no-install-recommends "${missing[@]}"; then
        "${apt[@]}" update && "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
    fi
}

configure_and_build() {
    local build_dir=$1
    shift
    cmake -S "$PROJECT_DIR" -B "$build_dir" "$@" >/dev/null || return 1
    cmake --build "$build_dir" -j"$(nproc)"
}

PROJECT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$PROJECT_DIR/build}
