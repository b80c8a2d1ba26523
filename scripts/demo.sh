#!/usr/bin/env bash
# Builds Zentrix in build/default and runs the demo. Missing Debian packages
# are installed first when run as root.
#
# The demo grows with the program. Today it runs demo/SCRIPT/DEMO.SCR with
# the script runner (a local client table with its index, an invoice and its
# total in words) in the work folder demo/run, and then, when there is a
# display, opens the window kit's demonstration frame.
#
# With a MariaDB server named by the ZX_MYSQL_* variables (ZX_MYSQL_USER,
# ZX_MYSQL_PASSWORD, ZX_MYSQL_SOCKET or ZX_MYSQL_HOST and ZX_MYSQL_PORT), or
# by the file ZX_DEMO_DB_ENV holding the same KEY=VALUE lines, the demo's
# configuration and company databases are first created from the schema
# description (resources/schema/zentrix.schema); running it again keeps
# what is there.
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

create_databases() {
    local zxschema=$PWD/$BUILD/apps/zxschema/zxschema
    if [[ -n ${ZX_DEMO_DB_ENV:-} ]]; then
        "$zxschema" --env-file "$ZX_DEMO_DB_ENV" apply
    elif [[ -n ${ZX_MYSQL_USER:-} ]]; then
        "$zxschema" apply
    else
        echo "Sin servidor MariaDB (ZX_MYSQL_USER o ZX_DEMO_DB_ENV): no se crean las bases de datos."
    fi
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
create_databases
run_demo
