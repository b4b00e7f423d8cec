#!/usr/bin/env bash
# Installs the Debian 12 packages Skalvor needs to build, test and run, and any further packages
# named as arguments; only what is missing.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev libsqlite3-dev mdbtools-dev libcanberra-dev libasound2-dev libglib2.0-dev
    fonts-liberation fonts-dejavu-core
    xvfb xauth xdotool weston qt6-wayland
    mpd mpc dbus libglib2.0-bin python3-gi at-spi2-core python3-pyatspi python3-xlib
    libfuse3-dev fuse3 sshfs openssh-sftp-server socat
    clang libclang-rt-14-dev clang-format
    dpkg-dev lintian appstream desktop-file-utils man-db file
    "$@"
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
    exit 1
fi
"${as_root[@]}" apt-get update -qq
# With recommended packages: Xvfb needs the X fonts it recommends to start.
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${missing[@]}"
