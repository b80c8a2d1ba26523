#!/usr/bin/env bash
# The main program's start on the demo installation, exec to frame ready
# and its end, against a bare Qt program that shows a main window and quits,
# both as processes of their own, alternately in the same run (medians).
#
#   bench/startup_process.sh [ROUNDS]        (default 15)
#
# The demo's private MariaDB (~/.zentrix/demo-mariadb, as scripts/demo.sh
# starts it) is started first when it is not running, outside the measure.
# The program runs in a copy of demo/ whose SETBMPFRAME, the last product
# script before the frame is ready, ends the frame as soon as the event
# loop runs again: the same moment the bare program quits. Both run on the
# offscreen platform unless QT_QPA_PLATFORM says otherwise.
#
# ZX_BENCH_BUILD names the build folder (default build/default); the
# programs zxkvtv60_hrb, zxscript, zx_bench_startup_process and
# zx_bench_bare_qt_window come from it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
readonly ROUNDS=${1:-15}
readonly BUILD=$(realpath "${ZX_BENCH_BUILD:-build/default}")
readonly HOME_DIR=${ZX_DEMO_HOME:-$HOME/.zentrix}
readonly DB_DIR=$HOME_DIR/demo-mariadb
readonly DB_ENV=$HOME_DIR/demo-mariadb.env

program=$BUILD/apps/main/zxkvtv60_hrb
zxscript=$BUILD/apps/zxscript/zxscript
timer=${ZX_BENCH_TIMER:-$BUILD/bench/zx_bench_startup_process}
peer=${ZX_BENCH_PEER:-$BUILD/bench/zx_bench_bare_qt_window}
for f in "$program" "$zxscript" "$timer" "$peer"; do
    [[ -x $f ]] || { echo "startup_process.sh: $f is not built" >&2; exit 1; }
done

mkdir -p "$HOME_DIR"
if ! { [[ -f $DB_ENV ]] && bash scripts/mariadb.sh status --dir "$DB_DIR" >/dev/null 2>&1; }; then
    bash scripts/mariadb.sh start --dir "$DB_DIR" --env-file "$DB_ENV"
fi
set -a
# shellcheck disable=SC1090
source "$DB_ENV"
set +a

work=$(mktemp -d "${TMPDIR:-/tmp}/zxstartup.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The installation as shipped, without what a run of the demo left in it.
for entry in demo/*; do
    case ${entry##*/} in
        TEMP | DARURAV | run | preview | TRAZA | MYSQL.MEM | *.chk | *.CHK) ;;
        *) cp -r "$entry" "$work/" ;;
    esac
done
mkdir -p "$work/DARURAV"
"$zxscript" -c -o "$work/DARURAV/ZXSETVAR.KWS" demo/SCRIPT/ZXSETVAR.SCR
chmod 600 "$work/ZX/ODBC.INI"
cat >"$work/SCRIPT/SETBMPFRAME.SCR" <<'SCR'
// Medida del arranque: el marco se cierra en cuanto el bucle de eventos
// vuelve a correr con el marco listo.
FUNCTION SetBmpFrame()
   LOCAL oTimer := TTimer():New(0, {|o| o:End(), oZx:oFrameZx:End()})
   oTimer:Activate()
RETURN .T.
SCR

echo "machine: $(nproc) cores; program: $program"
cd "$work"
ZX_DEMO_HEADLESS=1 QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$timer" "$ROUNDS" "$program" "$peer"
