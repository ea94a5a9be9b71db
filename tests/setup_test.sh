#!/usr/bin/env bash
# tools/setup on a machine that lacks a package: as a user other than root it
# installs nothing, prints the one apt-get line to run and exits 1, so that
# the README's command stops before the build; with nothing missing it says
# nothing and exits 0. Run as root (CI, the developers' machines), it tries
# the user's side as nobody; elsewhere as the user it is.
set -u
setup="$1/tools/setup"
fail() { echo "FAIL: $*"; exit 1; }
# A copy that another user can run, wherever the checkout lies.
copy="$(mktemp -d)"
trap 'rm -rf "$copy"' EXIT
cp "$setup" "$copy/setup"
chmod 755 "$copy" "$copy/setup"
as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups env SETSORT_SETUP_ALSO="${SETSORT_SETUP_ALSO:-}" "$@"
  else
    "$@"
  fi
}
out="$(cd / && SETSORT_SETUP_ALSO=setsort-no-such-package as_user "$copy/setup" example 2>&1)"
status=$?
[ "$status" -eq 1 ] || fail "status $status, not 1: $out"
case "$out" in
  *"apt-get update && apt-get install -y --no-install-recommends"*"setsort-no-such-package"*) ;;
  *) fail "no apt-get line naming the missing package: $out" ;;
esac
[ "$(printf '%s\n' "$out" | grep -c apt-get)" -eq 1 ] || fail "more than one apt-get line: $out"
"$setup" --list example | grep -qx nlohmann-json3-dev || fail "the example's packages lack the JSON library"
"$setup" --list test | grep -qx libgtest-dev || fail "the tests' packages lack GoogleTest"
"$setup" nonsense >/dev/null 2>&1; [ $? -eq 2 ] || fail "an unknown set is no usage error"
echo "1 passed, 0 failed"
