#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing,
# and the locales the tests run in besides C (en_US, it_IT, en_GB, fr_FR,
# de_CH and ja_JP, all UTF-8).
set -euo pipefail
PKGS=(cmake g++ make qt6-base-dev qt6-webengine-dev qt6-tools-dev qt6-tools-dev-tools
      qt6-l10n-tools qt6-translations-l10n libqt6svg6 libboost-json1.81-dev libgl1-mesa-dev locales)
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
# Locales: generated only when missing.
need_gen=0
for loc in en_US.UTF-8 it_IT.UTF-8 en_GB.UTF-8 fr_FR.UTF-8 de_CH.UTF-8 ja_JP.UTF-8; do
  norm=$(echo "$loc" | sed 's/UTF-8/utf8/')
  if ! locale -a 2>/dev/null | grep -qx "$norm"; then
    $SUDO sed -i "s/^# *\(${loc} UTF-8\)/\1/" /etc/locale.gen
    grep -q "^${loc} UTF-8" /etc/locale.gen || echo "${loc} UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    need_gen=1
  fi
done
if [ "$need_gen" = 1 ]; then
  $SUDO locale-gen >/dev/null
fi
