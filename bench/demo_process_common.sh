# Shared by the process benchmarks on the demo installation (sourced, not
# run): the programs from ZX_BENCH_BUILD (default build/default), the demo's
# private MariaDB started when it is not running (outside any measure) with
# its settings exported, demo_copy DIR, which copies the installation as
# shipped, without what a run of the demo left in it, and startup_copy DIR,
# the same made ready for measuring the start. The caller sets NAME
# (for messages) and may set ZX_BENCH_TIMER / ZX_BENCH_PEER.
readonly BUILD=$(realpath "${ZX_BENCH_BUILD:-build/default}")
readonly HOME_DIR=${ZX_DEMO_HOME:-$HOME/.zentrix}
readonly DB_DIR=$HOME_DIR/demo-mariadb
readonly DB_ENV=$HOME_DIR/demo-mariadb.env

program=$BUILD/apps/main/zxkvtv60_hrb
zxscript=$BUILD/apps/zxscript/zxscript
timer=${ZX_BENCH_TIMER:-$BUILD/bench/zx_bench_startup_process}
peer=${ZX_BENCH_PEER:-$BUILD/bench/zx_bench_bare_qt_window}
for f in "$program" "$zxscript" "$timer" "$peer"; do
    [[ -x $f ]] || { echo "$NAME: $f is not built" >&2; exit 1; }
done

mkdir -p "$HOME_DIR"
if ! { [[ -f $DB_ENV ]] && bash scripts/mariadb.sh status --dir "$DB_DIR" >/dev/null 2>&1; }; then
    bash scripts/mariadb.sh start --dir "$DB_DIR" --env-file "$DB_ENV"
fi
set -a
# shellcheck disable=SC1090
source "$DB_ENV"
set +a

demo_copy() {
    local entry
    for entry in demo/*; do
        case ${entry##*/} in
            TEMP | DARURAV | run | preview | TRAZA | MYSQL.MEM | *.chk | *.CHK) ;;
            *) cp -rL "$entry" "$1/" ;;
        esac
    done
}

# startup_copy DIR: the installation copied into DIR for measuring its start,
# with ZXSETVAR compiled and a SETBMPFRAME that ends the frame as soon as the
# event loop runs again with the frame ready.
startup_copy() {
    demo_copy "$1"
    mkdir -p "$1/DARURAV"
    "$zxscript" -c -o "$1/DARURAV/ZXSETVAR.KWS" demo/SCRIPT/ZXSETVAR.SCR
    chmod 600 "$1/ZX/ODBC.INI"
    cat >"$1/SCRIPT/SETBMPFRAME.SCR" <<'SCR'
// Medida del arranque: el marco se cierra en cuanto el bucle de eventos
// vuelve a correr con el marco listo.
FUNCTION SetBmpFrame()
   LOCAL oTimer := TTimer():New(0, {|o| o:End(), oZx:oFrameZx:End()})
   oTimer:Activate()
RETURN .T.
SCR
}
