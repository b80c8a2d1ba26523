#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", build/fuzz) and runs each one
# for a bounded time from its seed corpus (tests/fuzz/corpus/<target>/), one
# after the other in a scratch folder; prints the executions of each. The
# exit status is non-zero when a target crashed or could not run: the input
# that crashed is kept and shown, to become a case of the ordinary tests.
#
#   tests/fuzz/run.sh [seconds per target]      (default 22)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

readonly SECONDS_EACH=${1:-22}
readonly TARGETS=(rdd_files macro preprocessor memory_file script_file list_definition layout_file field_list)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --parallel "$(nproc)"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zx_fuzz.XXXXXX")
keep=0
cleanup() { if ((keep == 0)); then rm -rf -- "$scratch"; fi; }
trap cleanup EXIT

status=0
summary=()
for target in "${TARGETS[@]}"; do
    program=$PWD/build/fuzz/tests/fuzz/zx_${target}_fuzz
    seeds=$PWD/tests/fuzz/corpus/$target
    work=$scratch/$target
    mkdir -p "$work/corpus" "$work/run"
    log=$work/fuzz.log
    # The first folder gets what the run finds; the seeds are only read.
    # Whatever a target writes goes to its own empty folder.
    result=0
    (cd "$work/run" && ASAN_OPTIONS=detect_leaks=0 "$program" -max_total_time="$SECONDS_EACH" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$seeds") \
        >"$log" 2>&1 || result=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    line="fuzz: $target: ${runs:-0} executions in ${SECONDS_EACH} s"
    if ((result != 0)); then
        status=1
        keep=1
        line+=" FAILED (exit $result)"
        echo "---- $target ----"
        tail -n 60 "$log"
        for crash in "$work"/crash-* "$work"/timeout-* "$work"/oom-* "$work"/leak-*; do
            [[ -e $crash ]] || continue
            echo "input kept: $crash"
            echo "base64: $(base64 -w0 "$crash")"
        done
    fi
    echo "$line"
    summary+=("$line")
done

echo "---- fuzz summary ----"
printf '%s\n' "${summary[@]}"
exit "$status"
