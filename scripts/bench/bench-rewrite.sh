#!/usr/bin/env bash
# A locker rewriting the Winlogon "Shell" value in a loop against the running
# service (All_shell on), in a prefix of its own: prints the service's CPU time
# over the loop and, from tests/bench/bench_rewrite_loop.cpp, the records the
# report gained and the pop-ups sent.
# Usage: scripts/bench/bench-rewrite.sh [rewrites, default 1000] [per second, default 50]
# QV_BENCH_BIN names another folder of built programs (to compare builds).
set -euo pipefail
source "$(dirname "$0")/../lib/prefix.sh"

rewrites="${1:-1000}"
rate="${2:-50}"
qv_bench_service_prefix bench-rewrite
run "$bin/qv_svcctl.exe" set All_shell 1 >/dev/null
sleep 2
# The program the locker names exists (the first repair jails it).
mkdir -p "$prefix/drive_c/x"
cp "$bin/qv_waiter.exe" "$prefix/drive_c/x/l.exe"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
service_pid="$(qv_prefix_pids "$prefix" 'ServiceQuorvane.exe' | head -1)"
[[ -n "$service_pid" ]] || { qv_log "bench-rewrite: no service process"; exit 1; }
hz="$(getconf CLK_TCK)"
before="$(ticks "$service_pid")"; started="$(date +%s.%N)"
run "$bin/bench_rewrite_loop.exe" "$rewrites" "$rate"
after="$(ticks "$service_pid")"; ended="$(date +%s.%N)"
awk -v t="$((after - before))" -v hz="$hz" -v s0="$started" -v s1="$ended" -v n="$rewrites" \
  'BEGIN { s = s1 - s0; printf "service CPU: %.2f s over %.1f s = %.1f%% of one core; %.2f s per 1000 rewrites\n", t / hz, s, 100 * t / hz / s, 1000 * t / hz / n }'
