#!/usr/bin/env bash
# Builds Zentrix in build/default and runs the demo. Missing Debian packages
# are installed first when run as root.
#
# The steps below grow with the program: today the demo evaluates a few
# xBase expressions with zxeval; the full demo starts a private MariaDB
# under demo/run, seeds it once and starts the main program.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
readonly BUILD=build/default

install_packages() {
    bash scripts/packages.sh ensure
}

build() {
    cmake --preset default
    cmake --build --preset default --parallel "$(nproc)"
}

# Expressions shown when demo/first.prg does not exist (one per line, as
# zxeval reads them).
demo_expressions() {
    cat <<'PRG'
nTotal := 3 * 12.50
nTotal * 1.16
UPPER("señor Muñoz")
PADR("Factura", 10) + "|"
DTOS(CTOD("24/12/2024"))
LEN({1, "dos", .T.})
"Total: " + LTRIM(STR(nTotal, 10, 2)) + " €"
PRG
}

run_demo() {
    local zxeval=$BUILD/apps/zxeval/zxeval
    if [[ ! -x $zxeval ]]; then
        echo "demo.sh: the demo program is not built yet ($zxeval)"
        return 0
    fi
    if [[ -f demo/first.prg ]]; then
        "$zxeval" <demo/first.prg
    else
        demo_expressions | "$zxeval"
    fi
}

install_packages
build
run_demo
