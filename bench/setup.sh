# Sourced by the benchmark scripts: stops at the first error, moves to the
# source tree, builds the bench preset and makes a scratch folder that goes
# with the script. Sets bin (the bench build) and work (the scratch folder).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --workflow --preset bench >/dev/null
bin="$PWD/build/bench"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
