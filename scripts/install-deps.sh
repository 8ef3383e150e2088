#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the tool needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  unixodbc unixodbc-dev tdsodbc libsqliteodbc postgresql odbc-postgresql
  libsimpleini-dev libicu-dev libssl-dev openssl nlohmann-json3-dev zlib1g-dev
  libmspack-dev gcab
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libcpp-httplib-dev curl
  activemq default-jre-headless default-jdk-headless python3-stomp
  sqlfluff
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  xvfb xauth ccache xdotool wmctrl openbox x11-utils libx11-dev libxfixes-dev libxcb1-dev dbus-x11
  qt6-wayland weston
  dpkg-dev lintian desktop-file-utils appstream pkexec libxml2-utils strace sudo
  xdg-utils file passwd
  polkitd dbus-daemon util-linux
  # Qt's GTK 3 theme, which Debian installs with Qt (libqt6gui6 recommends it): the tests show
  # that the tool run as root keeps off the modules it would load.
  qt6-gtk-platformtheme
  # A GTK 3 help viewer: the tests show that F1 starts it as the user, not as root.
  xchm
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# tdsodbc ships the FreeTDS ODBC driver without registering it with the driver manager (the
# SQL Server driver when Microsoft's is absent); libsqliteodbc registers "SQLite3" itself.
if ! odbcinst -q -d -n FreeTDS >/dev/null 2>&1; then
  odbcinst -i -d -f /usr/share/tdsodbc/odbcinst.ini
fi

# Debian registers psqlODBC (the tests' driver for multi-statement batches) with CommLog=1,
# which leaves a log file in /tmp on every closed connection.
if grep -q '^CommLog=1' /etc/odbcinst.ini 2>/dev/null; then
  sed -i 's/^CommLog=1/CommLog=0/' /etc/odbcinst.ini  # only psqlODBC's sections have the key
fi
