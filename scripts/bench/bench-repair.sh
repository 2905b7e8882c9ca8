#!/usr/bin/env bash
# Repair latency of the Winlogon "Shell" guard in a prefix of its own (see
# tests/bench/bench_repair_latency.cpp), with the service installed and the
# Shell guard switched on through the service's own command. The prefix is
# made anew on each run, so the service installed is the one of this run.
# QV_BENCH_BIN names another folder of built programs (to compare builds).
set -euo pipefail
source "$(dirname "$0")/../lib/prefix.sh"

qv_bench_service_prefix bench-repair
sleep 2
run "$bin/qv_svcctl.exe" set All_shell 1 >/dev/null
sleep 1
run "$bin/bench_repair_latency.exe" "${1:-100}"
