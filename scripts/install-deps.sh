#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and benchmarks with.
# Idempotent: when everything is present it only checks and returns.
#   scripts/install-deps.sh [--fuzz] [PACKAGE...]   also the fuzz tools / the named packages
#
# CPython 2.7 and the last pybind11 line that supports it (2.6.2) exist only in
# Debian 11, so that suite is added as an extra source on the archive address
# this machine already uses, pinned so that nothing else is taken from it.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

BULLSEYE_PKGS=(python2.7 python2.7-minimal libpython2.7 libpython2.7-dev libpython2.7-stdlib
               libpython2.7-minimal pybind11-dev)
MAIN_PKGS=(cmake ninja-build g++ make pkg-config
           libcurl4-openssl-dev zlib1g-dev nlohmann-json3-dev libglm-dev libsodium-dev
           googletest libgtest-dev libgmock-dev libbenchmark-dev
           libavformat-dev libavcodec-dev libavutil-dev
           libcpp-httplib-dev libssl-dev curl gzip libsndfile1-dev
           libpng-dev libfreetype-dev libharfbuzz-dev fonts-dejavu-core fonts-wqy-microhei
           libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libsdl2-dev)

# `install-deps.sh --fuzz`: also the compiler and runtime of the fuzz programs (make fuzz),
# which nothing else needs.
if [ "${1:-}" = "--fuzz" ]; then
  MAIN_PKGS+=(clang libclang-rt-dev)
  shift
fi
# Further packages by name, e.g. clang for `make build CXX=clang++`.
MAIN_PKGS+=("$@")

find_missing() {
  missing=()
  for p in "${MAIN_PKGS[@]}" "${BULLSEYE_PKGS[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  # The pinned pybind11 must be the 2.6 line; a newer one cannot build against Python 2.7.
  if dpkg-query -W -f='${Version}' pybind11-dev 2>/dev/null | grep -qv '^2\.6\.'; then
    missing+=(pybind11-dev)
  fi
}
find_missing
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

# Two builds started at once on a fresh machine would both install: the second waits here for
# the first, then finds what is still missing. apt itself also waits for its lock (below), in
# case something else on the machine holds it.
lock_file="${TMPDIR:-/tmp}/gcclient-install-deps.lock"
exec 9> "$lock_file"
if ! flock -n 9; then
  echo "install-deps: another install is running, waiting for it"
  flock 9
fi
find_missing
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "install-deps: installing ${missing[*]}"

# The archive address configured on this machine, read from apt's own source files.
archive_uri() {
  local uri=""
  if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
    uri=$(awk '/^URIs:/ {for (i = 2; i <= NF; i++) if ($i !~ /security/) {print $i; exit}}' \
          /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1 == "deb" && $0 !~ /security/ {for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) {print $i; exit}}' \
          /etc/apt/sources.list | head -n 1)
  fi
  echo "$uri"
}

src=/etc/apt/sources.list.d/gcclient-bullseye.list
pin=/etc/apt/preferences.d/gcclient-bullseye
if [ ! -f "$src" ]; then
  uri=$(archive_uri)
  if [ -z "$uri" ]; then
    echo "install-deps: no Debian archive address found in apt's sources" >&2
    exit 1
  fi
  echo "install-deps: adding the bullseye suite from $uri"
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  echo "deb [signed-by=$keyring] $uri bullseye main" | $SUDO tee "$src" >/dev/null
fi
if [ ! -f "$pin" ]; then
  $SUDO tee "$pin" >/dev/null <<PIN
Package: *
Pin: release n=bullseye
Pin-Priority: 1

Package: ${BULLSEYE_PKGS[*]}
Pin: release n=bullseye
Pin-Priority: 990
PIN
fi

export DEBIAN_FRONTEND=noninteractive
apt_get() { $SUDO apt-get -o DPkg::Lock::Timeout=900 "$@"; }
apt_get update -qq
apt_get install -y -q --no-install-recommends "${MAIN_PKGS[@]}"
apt_get install -y -q --no-install-recommends --allow-downgrades \
  -t bullseye "${BULLSEYE_PKGS[@]}"
echo "install-deps: done"
