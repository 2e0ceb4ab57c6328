#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests and the demo need
# and is not there yet. Non-interactive; safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6svg6
  firebird-dev libfbclient2
  firebird3.0-server-core firebird3.0-utils firebird3.0-server
  libcurl4-openssl-dev
  libgtest-dev googletest
  xvfb xauth x11-apps x11-utils trayer imagemagick xdotool
  clang libclang-rt-dev clang-format clang-tidy ccache
  fonts-dejavu-core
  openssl ca-certificates python3 xdg-user-dirs
  lintian g++-mingw-w64-x86-64-posix wine64
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages (${missing[*]}); run as root to install them" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# The server package asks for the SYSDBA password; the monitor's account uses this one.
echo "firebird3.0-server shared/firebird/sysdba_password/first_install password qorvandel" | debconf-set-selections
echo "firebird3.0-server shared/firebird/sysdba_password/new_password password qorvandel" | debconf-set-selections
echo "firebird3.0-server shared/firebird/enabled boolean false" | debconf-set-selections 2>/dev/null || true

echo "install-deps: installing ${missing[*]}"
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
