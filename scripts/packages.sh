#!/usr/bin/env bash
# The Debian packages of scripts/packages.txt.
#
#   packages.sh list      every package of the list
#   packages.sh missing   the ones not installed
#   packages.sh ensure    installs the missing ones (apt-get update, then
#                         apt-get install -y) when run as root; otherwise
#                         names them and fails
#
# While installing, services stay stopped: the package mariadb-server must
# not start a system server (the tests and the demo run their own).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mapfile -t PACKAGES < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$here/packages.txt")

die() {
    echo "packages.sh: $*" >&2
    exit 1
}

missing() {
    command -v dpkg-query >/dev/null 2>&1 || die "dpkg-query not found: Zentrix is built on Debian"
    local p status
    for p in "${PACKAGES[@]}"; do
        status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
        [[ $status == ii* ]] || echo "$p"
    done
}

POLICY=/usr/sbin/policy-rc.d
REMOVE_POLICY=0
restore_policy() {
    if ((REMOVE_POLICY)); then rm -f -- "$POLICY"; fi
}

ensure() {
    local need
    mapfile -t need < <(missing)
    ((${#need[@]})) || return 0
    if ((EUID != 0)); then
        die "missing packages: ${need[*]}
  install them as root:  apt-get install -y ${need[*]}"
    fi
    echo "packages.sh: installing ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if [[ ! -e $POLICY ]]; then
        printf '#!/bin/sh\n# No service starts while Zentrix installs its packages.\nexit 101\n' >"$POLICY"
        chmod 755 "$POLICY"
        REMOVE_POLICY=1
        trap restore_policy EXIT
    fi
    apt-get update
    apt-get install -y --no-install-recommends "${need[@]}"
    mapfile -t need < <(missing)
    ((${#need[@]} == 0)) || die "still missing after apt-get install: ${need[*]}"
}

case ${1:-} in
    list) printf '%s\n' "${PACKAGES[@]}" ;;
    missing) missing ;;
    ensure) ensure ;;
    *) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}" >&2; exit 2 ;;
esac
