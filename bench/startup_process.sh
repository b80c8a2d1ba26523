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
# offscreen platform unless QT_QPA_PLATFORM says otherwise. Each round also
# runs zxscript on an empty script (a Main that returns at once) for its
# time and peak memory: what the script runner costs before any work.
#
# ZX_BENCH_BUILD names the build folder (default build/default); the
# programs zxkvtv60_hrb, zxscript, zx_bench_startup_process and
# zx_bench_bare_qt_window come from it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
readonly ROUNDS=${1:-15}
NAME=startup_process.sh
# shellcheck source=bench/demo_process_common.sh
source bench/demo_process_common.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/zxstartup.XXXXXX")
trap 'rm -rf "$work"' EXIT
startup_copy "$work"

echo "machine: $(nproc) cores; program: $program"
cd "$work"
printf 'PROCEDURE Main()\r\nRETURN\r\n' >"$work/EMPTY.SCR"
ZX_DEMO_HEADLESS=1 QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$timer" "$ROUNDS" "$program" "$peer" \
    "$zxscript" "$work/EMPTY.SCR"
