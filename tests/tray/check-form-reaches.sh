#!/usr/bin/env bash
# The tray's windows are given what they show when they are made: nothing in
# tray/forms reaches for the application object or includes its header.
# Usage: tests/tray/check-form-reaches.sh [repository root]
set -uo pipefail

root="${1:-$(cd "$(dirname "$0")/../.." && pwd)}"
found="$(grep -rnE 'TrayApp\(\)|#include "uTrayApplication\.h"' "$root/tray/forms" --include='*.cpp' --include='*.h')"
if [[ -n "$found" ]]; then
  echo "check-form-reaches: windows reach for the application object:" >&2
  printf '%s\n' "$found" >&2
  exit 1
fi
echo "check-form-reaches: $(find "$root/tray/forms" -name '*.cpp' | wc -l) units of tray/forms take what they are given"
