#!/usr/bin/env bash
# The main road on the demo installation, timed as the user sees it:
#   1. start to the main frame ready,
#   2. start to the clients' list window shown on 100,000 clients,
# each as a process of its own against a bare Qt program that shows a main
# window and quits (alternately in the same run, medians; the timer of
# startup_process.sh), and
#   3. one save of a client's record form (modify, kept open), against the
#      same change sent raw on the same connection (START TRANSACTION,
#      UPDATE, COMMIT), both timed inside one run of the program.
#
#   bench/road_process.sh [ROUNDS]        (default 9)
#
# The demo's private MariaDB (~/.zentrix/demo-mariadb, as scripts/demo.sh
# starts it) is started first when it is not running. The copy of the demo
# uses databases of its own (zxroadbcfg, zxroadbdat), created and seeded by
# the demo's scripts on an unmeasured first start, then filled to 100,000
# clients. The programs come from ZX_BENCH_BUILD (default build/default).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
readonly ROUNDS=${1:-9}
NAME=road_process.sh
# shellcheck source=bench/demo_process_common.sh
source bench/demo_process_common.sh
readonly CFG=zxroadbcfg DAT=zxroadbdat
sql() { mariadb --socket="$ZX_MYSQL_SOCKET" -u root "$@"; }
sql -e "DROP DATABASE IF EXISTS $CFG; DROP DATABASE IF EXISTS $DAT; CREATE DATABASE $CFG; CREATE DATABASE $DAT"

work=$(mktemp -d "${TMPDIR:-/tmp}/zxroad.XXXXXX")
trap 'rm -rf "$work"; sql -e "DROP DATABASE IF EXISTS $CFG; DROP DATABASE IF EXISTS $DAT"' EXIT
demo_copy "$work"
printf '[%s]\r\nTYPE=MYSQL\r\nDATABASE=%s\r\n\r\n[%s]\r\nTYPE=MYSQL\r\nDATABASE=%s\r\n' "$CFG" "$CFG" "$DAT" "$DAT" \
    >"$work/ZX/ODBC.INI"
chmod 600 "$work/ZX/ODBC.INI"
sed -i "s/^DSNNAME=ZXDEMO/DSNNAME=$DAT/; s/ZXCONFIG32/$CFG/g" "$work/ZENTRIX.INI"
mkdir -p "$work/DARURAV" "$work/TEMP"
"$zxscript" -c -o "$work/DARURAV/ZXSETVAR.KWS" demo/SCRIPT/ZXSETVAR.SCR

# The last product script before the frame is ready runs the measured step,
# then ends the frame as soon as the event loop runs again.
frame_step() {
    # The program keeps compiled scripts in DARURAV: the new text is compiled again.
    rm -f "$work/DARURAV/SETBMPFRAME.KWS"
    cat >"$work/SCRIPT/SETBMPFRAME.SCR" <<SCR
FUNCTION SetBmpFrame()
   LOCAL oTimer
   $1
   oTimer := TTimer():New(0, {|o| o:End(), oZx:oFrameZx:End()})
   oTimer:Activate()
RETURN .T.
SCR
}

export ZX_DEMO_HEADLESS=1 QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cd "$work"
frame_step ""
"$program" >/dev/null  # first start: databases created and seeded
sql "$DAT" -e "INSERT INTO CLIENTES (CLI_CODIGO, CLI_NOMBRE, CLI_CIUDAD, CLI_TELEFO, CLI_SALDO, CLI_ACTIVO)
    SELECT LPAD(seq, 6, '0'), CONCAT(ELT(1 + seq % 6, 'Peña', 'Muñoz', 'Álvarez', 'Ibáñez', 'Núñez', 'Gómez'), ' ',
           ELT(1 + seq % 5, 'José', 'Begoña', 'Iñaki', 'Lucía', 'Óscar'), ' ', seq),
           ELT(1 + seq % 4, 'Málaga', 'Córdoba', 'León', 'Cádiz'), LPAD(seq * 7, 9, '9'), seq % 1000, 1
    FROM seq_301_to_100000"
echo "clients: $(sql -N "$DAT" -e 'SELECT COUNT(*) FROM CLIENTES')"

echo "== start to the frame ready"
frame_step ""
"$timer" "$ROUNDS" "$program" "$peer"

echo "== start to the clients' list window shown (100,000 clients)"
frame_step 'ZXLBX("CLIENTES")'
"$timer" "$ROUNDS" "$program" "$peer"

echo "== one save of a client's record form, against the raw statements"
frame_step 'EJECUTAR("ROADSAVE")'
cat >"$work/SCRIPT/ROADSAVE.SCR" <<'SCR'
FUNCTION RoadSave()
   LOCAL nVeces := 200, i, nDesde, nForm, nRaw, oCon
   EJECUTAR("CLIENTEFRM", "000010", 3)
   oCli:Save(.T.)
   nDesde := SECONDS()
   FOR i := 1 TO nVeces
      oCli:CLI_TELEFO := STRZERO(i, 9)
      oCli:Save(.T.)
   NEXT
   nForm := (SECONDS() - nDesde) * 1000 / nVeces
   oCon := oCli:oDb
   nDesde := SECONDS()
   FOR i := 1 TO nVeces
      oCon:Execute("START TRANSACTION")
      oCon:Execute("UPDATE CLIENTES SET CLI_TELEFO='" + STRZERO(i, 9) + "' WHERE CLI_CODIGO='000010' LIMIT 1")
      oCon:Execute("COMMIT")
   NEXT
   nRaw := (SECONDS() - nDesde) * 1000 / nVeces
   MEMOWRIT("TEMP\save.txt", "save " + LTRIM(STR(nForm, 10, 3)) + " ms, raw " + LTRIM(STR(nRaw, 10, 3)) + ;
            " ms, ratio " + LTRIM(STR(nForm / nRaw, 10, 2)))
   oCli:Close()
RETURN .T.
SCR
for round in 1 2 3; do
    "$program" >/dev/null
    echo "round $round: $(cat TEMP/save.txt)"
done
echo "load: $(cat /proc/loadavg)"
