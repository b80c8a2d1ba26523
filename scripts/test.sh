#!/usr/bin/env bash
# Builds Zentrix in build/default and runs every test; the exit status is the
# tests' result. Missing Debian packages are installed first when run as root.
# Arguments go to ctest, e.g.:  bash scripts/test.sh -R Mariadb
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
readonly BUILD=build/default

bash scripts/packages.sh ensure

jobs=$(nproc)
cmake --preset default
cmake --build --preset default --parallel "$jobs"

# The test fixture stops its MariaDB server itself; this covers a run cut
# short (Ctrl-C, a killed ctest).
# shellcheck disable=SC2317  # called by the trap below
stop_test_server() {
    local dir
    dir=$(sed -n 's/^ZX_MARIADB_DIR:INTERNAL=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)
    if [[ -n $dir && -d $dir ]]; then
        bash scripts/mariadb.sh stop --remove --dir "$dir" --env-file "$PWD/$BUILD/tests/mariadb.env" || true
    fi
}
trap stop_test_server EXIT
trap 'exit 130' INT TERM

status=0
ctest --preset default --output-on-failure --parallel "$jobs" "$@" || status=$?
exit "$status"
