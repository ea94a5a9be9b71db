# What the tests that open a page in a real browser share, sourced by them:
# sets browser to headless Chromium, or exits 77 (a skip) saying why, and
# moves into dir, a temporary folder removed at exit.
browser=$(command -v chromium || true)
if [ -z "$browser" ]; then
  echo "skipped: chromium is not installed (tools/setup test installs it)"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
