#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsqlite3-dev libxlsxwriter-dev libminizip-dev zlib1g-dev libacl1-dev
  libgtest-dev googletest
  # independent readers of exported files, used by the tests
  python3 python3-docx python3-openpyxl poppler-utils
  # fonts so that offscreen rendering and PDF export have glyphs, CJK included
  fonts-dejavu-core fonts-noto-core fonts-noto-cjk
  # a display for machines without one, and what the end-to-end test drives
  # the program and reads its files with
  xvfb xauth xdotool x11-utils imagemagick sqlite3
  # file systems the tests make on loop-mounted images of their own
  btrfs-progs e2fsprogs mount
  # a FAT image mounted through FUSE, a disk without links or rename flags
  fusefat dosfstools
  # NTFS, exFAT and a bind mount through FUSE: disks that exchange no files
  ntfs-3g exfat-fuse exfatprogs bindfs
)

# More packages for one caller (CI's fuzzers), named in EXTRA_PACKAGES.
read -r -a extra <<< "${EXTRA_PACKAGES:-}"
packages+=("${extra[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
