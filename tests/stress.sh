#!/usr/bin/env bash
# Runs the test workflow's tests RUNS times in a row (default 10) while busy
# loops keep every core loaded, and stops at the first run that fails. The
# loops are this script's own: started here, stopped when it ends however
# it ends. Run from anywhere:
#
#   bash tests/stress.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-10}"
cmake --workflow --preset test >/dev/null
burners=()
stop_burners() { kill "${burners[@]}" 2>/dev/null || true; wait 2>/dev/null || true; }
trap stop_burners EXIT
for _ in $(seq "$(nproc)"); do
  (while :; do :; done) &
  burners+=($!)
done
for run in $(seq "$runs"); do
  log="build/test/stress-$run.log"
  if ! ctest --test-dir build/test -j2 --output-on-failure >"$log" 2>&1; then
    tail -60 "$log"
    echo "run $run of $runs failed, beside $(nproc) busy loops (log: $log)"
    exit 1
  fi
  echo "run $run of $runs: $(grep -E 'tests passed' "$log"), beside $(nproc) busy loops"
done
