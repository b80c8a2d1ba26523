#!/usr/bin/env bash
# Builds Zentrix in build/default and runs the demo. Missing Debian packages
# are installed first when run as root.
#
# The demo grows with the program. Today it runs demo/SCRIPT/DEMO.SCR with
# the script runner (a local client table with its index, an invoice and its
# total in words) in the work folder demo/run, and then, when there is a
# display, opens the window kit's demonstration frame.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
readonly BUILD=build/default
readonly WORK=demo/run

install_packages() {
    bash scripts/packages.sh ensure
}

build() {
    cmake --preset default
    cmake --build --preset default --parallel "$(nproc)"
}

run_demo() {
    local zxscript=$PWD/$BUILD/apps/zxscript/zxscript
    local kitdemo=$PWD/$BUILD/apps/kitdemo/kitdemo
    local script=$PWD/demo/SCRIPT/DEMO.SCR
    mkdir -p "$WORK"
    (cd "$WORK" && "$zxscript" "$script")
    if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
        "$kitdemo"
    else
        echo
        echo "Sin pantalla: para ver las ventanas, ejecute $BUILD/apps/kitdemo/kitdemo en un escritorio."
    fi
}

install_packages
build
run_demo
