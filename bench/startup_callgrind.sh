#!/usr/bin/env bash
# Instructions of one later start of the main program on the demo
# installation (exec to frame ready and its end) under callgrind, beside
# those of the bare Qt program that opens a main window, with the part spent
# in the dynamic loader (loading and relocating the shared libraries). The
# instruction counts, unlike times, do not depend on the machine's load.
#
#   bench/startup_callgrind.sh [OUT_FOLDER]
#
# Same set-up as bench/startup_process.sh (ZX_BENCH_BUILD, the demo's
# private MariaDB, a copy of the installation whose SETBMPFRAME ends the
# frame as soon as it is ready). The callgrind files stay in OUT_FOLDER
# (default: a temporary folder, removed) for callgrind_annotate.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
NAME=startup_callgrind.sh
# shellcheck source=bench/demo_process_common.sh
source bench/demo_process_common.sh
command -v valgrind >/dev/null || { echo "$NAME: valgrind is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zxcallgrind.XXXXXX")
out=${1:-$work/out}
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/demo"
startup_copy "$work/demo"

measure() {  # name program
    local file=$out/$1.callgrind
    valgrind --tool=callgrind --callgrind-out-file="$file" "$2" >/dev/null 2>&1
    local total loader listing
    listing=$(callgrind_annotate --inclusive=yes "$file" 2>/dev/null)
    total=$(awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}' <<<"$listing")
    loader=$(awk '/rtld.c:_dl_start \[|dl-open.c:dl_open_worker \[/ {gsub(",", "", $1); s += $1} END {print s + 0}' <<<"$listing")
    printf '%-10s %14s instructions, %14s in the dynamic loader (start and dlopen)\n' "$1" "$total" "$loader"
}

cd "$work/demo"
export ZX_DEMO_HEADLESS=1 QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$program" >/dev/null 2>&1  # the first start: databases, markers, page cache
measure program "$program"
measure bare "$peer"
echo "shared libraries: program $(ldd "$program" | wc -l), bare $(ldd "$peer" | wc -l)"
