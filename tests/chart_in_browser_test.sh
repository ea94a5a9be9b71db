#!/usr/bin/env bash
# ksweep's charts as a browser shows them: each chart opened in headless
# Chromium in a window of 1400 x 1000 and of 800 x 600, measured by a
# script added to a copy of it (the real fonts' boxes, as laid out), and
# checked: text of at least 11 px, no label over another, every label
# inside the chart, and a chart of several kernels whole in the larger
# window without scrolling.
#
#   chart_in_browser_test.sh KSWEEP
#
# Exits 77 (a skip, with its reason) when chromium is not installed.
set -euo pipefail
ksweep=$(realpath "$1")
# shellcheck source=tests/browser.sh
source "$(dirname "$0")/browser.sh"

# The measurement, run when the chart has loaded: the window's size, the
# chart's, the smallest text in pixels, the labels outside the chart and
# the pairs of labels whose boxes overlap by more than a pixel each way.
cat > measure.xml <<'EOF'
<script><![CDATA[
(function () {
  var root = document.documentElement;
  var chart = root.getBoundingClientRect();
  var boxes = [], smallest = 1e9, outside = [], overlaps = [];
  var texts = document.getElementsByTagName('text');
  for (var i = 0; i < texts.length; i++) {
    var m = texts[i].getScreenCTM();
    var size = parseFloat(getComputedStyle(texts[i]).fontSize) * Math.sqrt(Math.abs(m.a * m.d - m.b * m.c));
    smallest = Math.min(smallest, size);
    var b = texts[i].getBoundingClientRect();
    if (b.left < chart.left - 0.5 || b.right > chart.right + 0.5 || b.top < chart.top - 0.5 ||
        b.bottom > chart.bottom + 0.5) outside.push(texts[i].textContent);
    boxes.push({box: b, text: texts[i].textContent});
  }
  for (var a = 0; a < boxes.length; a++) {
    for (var c = a + 1; c < boxes.length; c++) {
      var p = boxes[a].box, q = boxes[c].box;
      var across = Math.min(p.right, q.right) - Math.max(p.left, q.left);
      var down = Math.min(p.bottom, q.bottom) - Math.max(p.top, q.top);
      if (across > 1 && down > 1) overlaps.push(boxes[a].text + ' | ' + boxes[c].text);
    }
  }
  root.setAttribute('data-window', window.innerWidth + ' ' + window.innerHeight);
  root.setAttribute('data-chart', Math.round(chart.width) + ' ' + Math.round(chart.height));
  root.setAttribute('data-smallest-text', smallest.toFixed(2));
  root.setAttribute('data-outside', outside.join(' || '));
  root.setAttribute('data-overlaps', overlaps.join(' || '));
})();
]]></script>
EOF

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The value of attribute $2 in the dumped document $1.
value_of() { grep -o " $2=\"[^\"]*\"" "$1" | head -1 | sed "s/^ $2=\"//; s/\"\$//"; }

# Checks chart $1 (its name $2) in a window of $3 (width,height); $4 is
# "whole" when the chart must show whole without scrolling.
check() {
  local chart=$1 name=$2 window=$3 whole=${4:-}
  sed '/<\/svg>/e cat measure.xml' "$chart" > measured.svg
  "$browser" --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size="$window" \
    --dump-dom "file://$dir/measured.svg" > dumped.xml 2>/dev/null
  local seen chart_size smallest
  seen=$(value_of dumped.xml data-window)
  chart_size=$(value_of dumped.xml data-chart)
  smallest=$(value_of dumped.xml data-smallest-text)
  [ -n "$seen" ] || { fail "$name at $window: the browser ran no measurement"; return; }
  echo "$name at $window: window $seen, chart $chart_size, smallest text $smallest px"
  awk -v s="$smallest" 'BEGIN { exit !(s >= 11) }' || fail "$name at $window: text of $smallest px"
  [ -z "$(value_of dumped.xml data-outside)" ] || fail "$name at $window: outside: $(value_of dumped.xml data-outside)"
  [ -z "$(value_of dumped.xml data-overlaps)" ] || fail "$name at $window: overlapping: $(value_of dumped.xml data-overlaps)"
  if [ "$whole" = whole ]; then
    read -r window_width window_height <<< "$seen"
    read -r chart_width chart_height <<< "$chart_size"
    [ "$chart_width" -le "$window_width" ] && [ "$chart_height" -le "$window_height" ] ||
      fail "$name at $window: a chart of $chart_size in a window of $seen"
  fi
}

"$ksweep" --kernel all --random 3000 --seed 1 --k 1:64 --repeat 1 --svg kernels.svg > /dev/null 2>&1
"$ksweep" --kernel plain,literal --few-distinct 2000 --statistic min --k 1:40 --repeat 1 --svg two.svg > /dev/null 2>&1
"$ksweep" --random 3000 --k 1:64 --repeat 1 --svg one.svg > /dev/null 2>&1
"$ksweep" --kernel all --sizes 16:4096 --repeat 1 --svg sizes.svg > /dev/null 2>&1
"$ksweep" --random 64 --k 4 --tree tree.svg > /dev/null 2>&1
for window in 1400,1000 800,600; do
  check kernels.svg "every kernel" "$window" "$([ "$window" = 1400,1000 ] && echo whole)"
  check two.svg "two kernels by the minimum" "$window" "$([ "$window" = 1400,1000 ] && echo whole)"
  check one.svg "one kernel" "$window"
  check sizes.svg "best k against n, every kernel" "$window"
  check tree.svg "split tree of 64 values" "$window"
done
[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
