#!/usr/bin/env bash
# Repair latency of the Winlogon "Shell" guard in a prefix of its own (see
# tests/bench/bench_repair_latency.cpp), with the service installed and the
# Shell guard switched on through the service's own command. The prefix is
# made anew on each run, so the service installed is the one of this run.
# QV_BENCH_BIN names another folder of built programs (to compare builds).
set -euo pipefail
source "$(dirname "$0")/../lib/prefix.sh"

bin="${QV_BENCH_BIN:-$QV_BUILD/x86_64/bin}"
[[ -n "${QV_BENCH_BIN:-}${QV_BENCH_BUILT:-}" ]] || "$QV_ROOT/scripts/build.sh" x86_64 >/dev/null
name=bench-repair
export QV_PREFIX_NAME=$name
if [[ -d "$QV_PREFIXES/$name" ]]; then
  WINEPREFIX="$QV_PREFIXES/$name" "$QV_WINESERVER" -k 2>/dev/null || true
  rm -rf "${QV_PREFIXES:?}/$name" "$QV_PREFIXES/$name.img"
fi
prefix="$(qv_ensure_prefix "$name")"
run() { "$QV_ROOT/scripts/wine-exec.sh" "$@" 2>/dev/null | tr -d '\r'; }
cleanup() { run "$bin/qv_svcctl.exe" stop >/dev/null || true; WINEPREFIX="$prefix" "$QV_WINESERVER" -k || true; rm -f "$prefix/.qv-started"; }
trap cleanup EXIT

run "$bin/ServiceQuorvane.exe" /install /silent >/dev/null
[[ "$(run "$bin/qv_svcctl.exe" wait 1 30)" == "1" ]] || { qv_log "bench-repair: service not registered"; exit 1; }
run "$bin/qv_svcctl.exe" start >/dev/null || true
[[ "$(run "$bin/qv_svcctl.exe" wait 4 30)" == "4" ]] || { qv_log "bench-repair: service not running"; exit 1; }
sleep 2
run "$bin/qv_svcctl.exe" set All_shell 1 >/dev/null
sleep 1
run "$bin/bench_repair_latency.exe" "${1:-100}"
