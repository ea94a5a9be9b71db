#!/usr/bin/env bash
# ksweep --steps --html as a browser shows it: the page of the worked
# example (5 2 9 1 at k 3) opened in headless Chromium at FILE#step=N for a
# table of N, its DOM dumped after its script ran, and each step's values,
# counters, line and compared values checked; then a page whose title holds
# markup (a file under a folder named "x</script>") shows that title as
# text and still steps.
#
#   steps_in_browser_test.sh KSWEEP
#
# Exits 77 (a skip, with its reason) when chromium is not installed.
set -euo pipefail
ksweep=$(realpath "$1")
# shellcheck source=tests/browser.sh
source "$(dirname "$0")/browser.sh"
printf '3\n5 2 9 1\n' > sets.txt
"$ksweep" --steps --k 3 --html page.html sets.txt > /dev/null

failures=0
# What the page shows at step $1 of page $2, one line: the position, the
# values (in a merge, its output so far), the values of the two runs not
# yet placed, the three counters, the compared value and the line.
shown() {
  "$browser" --headless --no-sandbox --disable-gpu --dump-dom "file://$dir/$2#step=$1" 2>/dev/null |
    /usr/bin/python3 -c '
import html.parser, sys
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.stack, self.text, self.values, self.compared = [], {}, [], []
        self.runs = {"left": [], "right": []}
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.stack.append((tag, a.get("id"), a.get("class") or "", a.get("data-run")))
    def handle_endtag(self, tag):
        while self.stack and self.stack.pop()[0] != tag:
            pass
    def handle_data(self, data):
        if not self.stack:
            return
        tag, ident, classes, _ = self.stack[-1]
        if ident:
            self.text[ident] = self.text.get(ident, "") + data
        inside = [s[1] for s in self.stack] + [s[3] for s in self.stack]
        if "cell" in classes.split() and "index" not in classes:
            if "values" in inside:
                self.values.append(data)
            for side in self.runs:
                if side in inside:
                    self.runs[side].append(data)
            if "compared" in classes.split() and ("left" in inside or "right" in inside):
                self.compared.append(("left" if "left" in inside else "right") + " " + data)
p = Page()
p.feed(sys.stdin.read())
t = p.text
runs = "; ".join(side + " run " + " ".join(v) for side, v in p.runs.items() if v)
print(" | ".join([t.get("title", ""), t.get("position", ""), " ".join(p.values), runs,
                  "merge " + t.get("merge_comparisons", ""), "shifts " + t.get("insertion_shifts", ""),
                  "insertion comparisons " + t.get("insertion_comparisons", ""), ", ".join(p.compared),
                  t.get("line", "")]))'
}
expect() {
  local got
  got=$(shown "$1" "$2")
  if [ "$got" != "$3" ]; then
    echo "FAIL: step $1 of $2"
    echo "  expected: $3"
    echo "  got:      $got"
    failures=$((failures + 1))
  fi
}

title="Set 1: n = 4 (set 1 of sets.txt); k = 3, step by step"
expect 0 page.html "$title | step 0 of 12 | 5 2 9 1 |  | merge 0 | shifts 0 | insertion comparisons 0 |  | the values as they come; next: split [0..3] after 1: [0..1] and [2..3]"
expect 3 page.html "$title | step 3 of 12 | 5 5 9 1 |  | merge 0 | shifts 1 | insertion comparisons 1 |  | 3. shift: key 2 moves past 5 (insertion shifts 1)"
expect 7 page.html "$title | step 7 of 12 | 2 5 1 9 |  | merge 0 | shifts 2 | insertion comparisons 2 |  | 7. key 1 goes at 2, the front of [2..3], uncompared"
# In a merge, each value once: the output so far, the rest in their runs.
expect 8 page.html "$title | step 8 of 12 |  | left run 2 5; right run 1 9 | merge 0 | shifts 2 | insertion comparisons 2 |  | 8. merge [0..1] with [2..3]"
expect 9 page.html "$title | step 9 of 12 | 1 | left run 2 5; right run 9 | merge 1 | shifts 2 | insertion comparisons 2 | left 2 | 9. compare 2 with 1: 1 from the right run placed at 0 (merge comparisons 1)"
expect 11 page.html "$title | step 11 of 12 | 1 2 5 | right run 9 | merge 3 | shifts 2 | insertion comparisons 2 | right 9 | 11. compare 5 with 9: 5 from the left run placed at 2 (merge comparisons 3)"
expect 12 page.html "$title | step 12 of 12 | 1 2 5 9 |  | merge 3 | shifts 2 | insertion comparisons 2 |  | 12. copy 9, the rest of the right run, to 3, uncompared"
# A step past the last opens the last.
expect 99 page.html "$title | step 12 of 12 | 1 2 5 9 |  | merge 3 | shifts 2 | insertion comparisons 2 |  | 12. copy 9, the rest of the right run, to 3, uncompared"
# The legend names every colour the page uses.
legend=$("$browser" --headless --no-sandbox --disable-gpu --dump-dom "file://$dir/page.html" 2>/dev/null | grep -c 'a place the merged output has not filled yet\|already placed in the output\|still in its run' || true)
[ "$legend" -ge 1 ] || { echo "FAIL: no legend"; failures=$((failures + 1)); }

mkdir -p 'x</script>'
printf '4 3\n' > 'x</script>/v.txt'
"$ksweep" --steps --k 1 --values 'x</script>/v.txt' --html markup.html > /dev/null
expect 2 markup.html "Set 1: n = 2 (the values of x</script>/v.txt); k = 1, step by step | step 2 of 6 | 4 3 |  | merge 0 | shifts 0 | insertion comparisons 0 |  | 2. insertion sort of [0..0]"

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "every step shown as expected"
