#!/usr/bin/env bash
# Builds Zentrix in build/default and starts the demo installation (demo/)
# with the main program. Missing Debian packages are installed first when
# run as root.
#
# The demo's databases live in a private MariaDB server of the user: data,
# configuration, log and socket in ~/.zentrix/demo-mariadb (ZX_DEMO_HOME
# changes the folder), listening on a free loopback port. It is started only
# when it is not running already, and a system server is never touched. On
# the first start the demo's product scripts create and seed the
# configuration and company databases; later starts find them.
#
# With a display the frame opens: log in as DEMO with the password "demo".
# Without one the start-up runs headless (offscreen), a picture of the
# frame is saved in demo/TEMP/inicio.png, and the program ends.
#
# The script runner's demonstration (demo/SCRIPT/DEMO.SCR) runs first, in
# the work folder demo/run.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
readonly BUILD=build/default
readonly WORK=demo/run
readonly HOME_DIR=${ZX_DEMO_HOME:-$HOME/.zentrix}
readonly DB_DIR=$HOME_DIR/demo-mariadb
readonly DB_ENV=$HOME_DIR/demo-mariadb.env

install_packages() {
    bash scripts/packages.sh ensure
}

build() {
    cmake --preset default
    cmake --build --preset default --parallel "$(nproc)"
}

start_database() {
    mkdir -p "$HOME_DIR"
    if [[ -f $DB_ENV ]] && bash scripts/mariadb.sh status --dir "$DB_DIR" >/dev/null 2>&1; then
        echo "Servidor MariaDB de la demostracion ya en marcha ($DB_DIR)."
    else
        bash scripts/mariadb.sh start --dir "$DB_DIR" --env-file "$DB_ENV"
    fi
    set -a
    # shellcheck disable=SC1090
    source "$DB_ENV"
    set +a
}

script_demo() {
    local zxscript=$PWD/$BUILD/apps/zxscript/zxscript
    mkdir -p "$WORK"
    (cd "$WORK" && "$zxscript" "$PWD/../SCRIPT/DEMO.SCR")
}

run_program() {
    local program=$PWD/$BUILD/apps/main/zxkvtv60_hrb
    local zxscript=$PWD/$BUILD/apps/zxscript/zxscript
    # ZXSETVAR runs compiled, as an installation ships it.
    mkdir -p demo/DARURAV
    "$zxscript" -c -o demo/DARURAV/ZXSETVAR.KWS demo/SCRIPT/ZXSETVAR.SCR
    # The connection file is the user's own (a checkout leaves it readable by all).
    chmod 600 demo/ZX/ODBC.INI
    if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
        (cd demo && "$program")
    else
        echo
        echo "Sin pantalla: para ver las ventanas ejecute scripts/demo.sh en un escritorio,"
        echo "o bajo un servidor X virtual: xvfb-run -a scripts/demo.sh"
        echo "Se ejecuta ahora el arranque sin ventanas."
        mkdir -p demo/TEMP
        (cd demo && ZX_DEMO_HEADLESS=1 QT_QPA_PLATFORM=offscreen "$program" --screenshot TEMP/inicio.png)
        echo "Arranque completo: demo/TEMP/inicio.png"
    fi
}

install_packages
build
start_database
script_demo
run_program
