# Shared by the process benchmarks on the demo installation (sourced, not
# run): the programs from ZX_BENCH_BUILD (default build/default), the demo's
# private MariaDB started when it is not running (outside any measure) with
# its settings exported, and demo_copy DIR, which copies the installation as
# shipped, without what a run of the demo left in it. The caller sets NAME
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
