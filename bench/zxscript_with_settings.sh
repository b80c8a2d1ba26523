#!/usr/bin/env bash
# zxscript with the settings object oZx made first (-s), as every script runs
# in the main program. For the script yardstick:
#
#   ../shared/bench/compare bench/zxscript_with_settings.sh [NAME ...] [--rounds N]
#
# ZXSCRIPT names the zxscript to run (an absolute path; default the Release
# tree's, build/rel).
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exec "${ZXSCRIPT:-$here/../build/rel/apps/zxscript/zxscript}" -s "$@"
