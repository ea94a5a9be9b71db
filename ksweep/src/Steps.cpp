#include "Steps.h"

#include <cstdio>

#include "setsort/charts/SvgText.h"

namespace setsort::ksweep_steps {

namespace {

std::string range_text(int p, int r) {
    std::string text = "[";
    text += std::to_string(p);
    text += "..";
    text += std::to_string(r);
    text += ']';
    return text;
}

std::string values_text(const std::vector<int>& values) {
    std::string text;
    for (const int v : values) {
        if (!text.empty()) text += ' ';
        text += std::to_string(v);
    }
    return text;
}

// The values of the writes of a step, in order.
std::string written_text(const SortStep& s) {
    std::vector<int> written;
    for (const auto& [index, value] : s.writes) written.push_back(value);
    return values_text(written);
}

std::string count_text(const char* what, std::int64_t count) {
    std::string text = " (";
    text += what;
    text += ' ';
    text += std::to_string(count);
    text += ')';
    return text;
}

// A JSON string of text, safe inside a <script> element: '<', '>' and '&'
// as \u escapes, so that no "</script>" can end it.
std::string script_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '<': out += "\\u003c"; break;
            case '>': out += "\\u003e"; break;
            case '&': out += "\\u0026"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// A JSON document inside a <script> element: every '<' (which JSON holds
// only inside strings) written as its \u escape, so that nothing in it can
// end or change the element.
std::string script_safe(const std::string& json) {
    std::string out;
    for (const char c : json) out += c == '<' ? std::string("\\u003c") : std::string(1, c);
    return out;
}

}  // namespace

std::string step_line(const SortStep& s) {
    const std::string key = std::to_string(s.key);
    const std::string other = std::to_string(s.other);
    switch (s.kind) {
        case SortStep::Kind::split:
            return "split " + range_text(s.p, s.r) + " after " + std::to_string(s.q) + ": " + range_text(s.p, s.q) +
                   " and " + range_text(s.q + 1, s.r);
        case SortStep::Kind::leaf: return "insertion sort of " + range_text(s.p, s.r);
        case SortStep::Kind::shift:
            return "shift: key " + key + " moves past " + other + count_text("insertion shifts", s.insertion_shifts);
        case SortStep::Kind::stop:
            return "compare key " + key + " with " + other + ": not above it, so " + key + " goes at " +
                   std::to_string(s.writes.front().first) + count_text("insertion comparisons", s.insertion_comparisons);
        case SortStep::Kind::front:
            return "key " + key + " goes at " + std::to_string(s.p) + ", the front of " + range_text(s.p, s.r) +
                   ", uncompared";
        case SortStep::Kind::merge:
            return "merge " + range_text(s.p, s.q) + " with " + range_text(s.q + 1, s.r);
        case SortStep::Kind::compare:
            return "compare " + key + " with " + other + ": " + (s.left ? key : other) + " placed at " +
                   std::to_string(s.writes.front().first) + count_text("merge comparisons", s.merge_comparisons);
        case SortStep::Kind::copy: {
            std::string to = std::to_string(s.writes.front().first);
            if (s.writes.size() > 1) to += '-';
            if (s.writes.size() > 1) to += std::to_string(s.writes.back().first);
            return "copy " + written_text(s) + ", the rest of the " + (s.left ? "left" : "right") + " run, to " + to +
                   ", uncompared";
        }
    }
    return "";
}

std::string steps_text(const SortSteps& steps, const std::string& heading) {
    std::string out = heading + "\nvalues: " + values_text(steps.values) + "\n";
    char number[32];
    for (std::size_t i = 0; i < steps.steps.size(); ++i) {
        std::snprintf(number, sizeof number, "%5zu  ", i + 1);
        out += number + step_line(steps.steps[i]) + "\n";
    }
    const SortStep last = steps.steps.empty() ? SortStep{} : steps.steps.back();
    out += "totals: merge comparisons " + std::to_string(last.merge_comparisons) + ", insertion shifts " +
           std::to_string(last.insertion_shifts) + " (the record's \"Merge sort comparisons\" and \"Insertion sort "
           "comparisons\"); insertion sort's key comparisons " + std::to_string(last.insertion_comparisons) + "\n";
    out += "sorted: " + values_text(steps.sorted) + "\n";
    return out;
}

std::string steps_html(const SortSteps& steps, const std::string& title, const std::string& json) {
    std::string lines = "[";
    for (std::size_t i = 0; i < steps.steps.size(); ++i) {
        lines += i ? ",\n" : "\n";
        lines += script_string(step_line(steps.steps[i]));
    }
    lines += "\n]";
    return R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>)" + svg_text::escape(title) + R"(</title>
<style>
body { font: 15px sans-serif; margin: 16px; color: #222; }
h1 { font-size: 18px; }
h2 { font-size: 15px; margin: 18px 0 6px; }
button { font: inherit; padding: 3px 10px; }
#line { font-family: monospace; font-size: 15px; min-height: 1.4em; }
.cells { display: flex; flex-wrap: wrap; gap: 3px; margin: 6px 0; }
.cell { min-width: 34px; padding: 5px 2px; border: 1px solid #999; text-align: center; font-family: monospace; }
.cell .index { display: block; font-size: 11px; color: #777; }
.cell.range { background: #e3edfb; }
.cell.written { background: #ffd966; font-weight: bold; }
.run .cell.compared { outline: 3px solid #d62728; }
.run .cell.used { color: #aaa; }
.run { display: flex; align-items: center; gap: 8px; }
#tree { position: relative; }
.depth { position: relative; height: 26px; margin: 3px 0; }
.box { position: absolute; top: 0; height: 24px; box-sizing: border-box; border: 1px solid #aaa; background: #fff;
       font-size: 12px; text-align: center; line-height: 22px; overflow: hidden; white-space: nowrap; }
.box.leaf { background: #fff3e0; }
.box.current { border: 2px solid #d62728; background: #fde2e2; font-weight: bold; }
</style>
</head>
<body>
<h1 id="title">)" + svg_text::escape(title) + R"(</h1>
<div id="controls">
<button id="first" title="Home">|&lt; start</button>
<button id="back" title="left arrow">&lt; back</button>
<button id="play" title="space">play</button>
<button id="next" title="right arrow">next &gt;</button>
<button id="end" title="End">end &gt;|</button>
<span id="position"></span>
</div>
<p id="line"></p>
<p id="counters">merge comparisons <b id="merge_comparisons">0</b> &middot; insertion shifts
<b id="insertion_shifts">0</b> &middot; insertion comparisons <b id="insertion_comparisons">0</b></p>
<h2>The values</h2>
<div id="values" class="cells"></div>
<div id="runs"></div>
<h2>The split tree</h2>
<div id="tree"></div>
<script id="steps" type="application/json">
)" + script_safe(json) +
           R"(</script>
<script id="lines" type="application/json">
)" + lines + R"(
</script>
<script>
(function () {
  "use strict";
  var data = JSON.parse(document.getElementById("steps").textContent);
  var lines = JSON.parse(document.getElementById("lines").textContent);
  var steps = data.steps, total = steps.length, at = 0, timer = null;
  function $(id) { return document.getElementById(id); }
  function valuesAfter(n) {
    var a = data.values.slice();
    for (var i = 0; i < n; i++) steps[i].writes.forEach(function (w) { a[w[0]] = w[1]; });
    return a;
  }
  function cell(value, index, classes) {
    var c = document.createElement("div");
    c.className = "cell " + classes;
    c.textContent = value;
    if (index !== null) {
      var i = document.createElement("span");
      i.className = "index";
      i.textContent = index;
      c.appendChild(i);
    }
    return c;
  }
  // The two runs of the merge at work: as copied at its start, each value
  // placed so far greyed, the two being compared marked.
  function showRuns(s, n) {
    var runs = $("runs");
    runs.textContent = "";
    if (!s || (s.kind !== "merge" && s.kind !== "compare" && s.kind !== "copy")) return;
    var start = n - 1;
    while (steps[start].kind !== "merge") start--;
    var copied = valuesAfter(start), taken = [0, 0];
    for (var i = start + 1; i < n - 1; i++) {
      if (steps[i].kind === "compare") taken[steps[i].left ? 0 : 1]++;
    }
    [[s.p, s.q, "left run"], [s.q + 1, s.r, "right run"]].forEach(function (run, side) {
      var row = document.createElement("div");
      row.className = "run cells";
      row.setAttribute("data-run", side ? "right" : "left");
      var label = document.createElement("span");
      label.textContent = run[2];
      row.appendChild(label);
      for (var x = run[0]; x <= run[1]; x++) {
        var used = x - run[0] < taken[side], classes = used ? "used" : "";
        if (s.kind === "compare" && x - run[0] === taken[side]) classes += " compared";
        row.appendChild(cell(copied[x], null, classes));
      }
      runs.appendChild(row);
    });
  }
  // Every range of the tree, a box per range placed under its indexes, a
  // row per depth; the range at work marked.
  function showTree(s) {
    var tree = $("tree"), n = data.values.length;
    tree.textContent = "";
    var rows = [];
    steps.forEach(function (t) {
      if (t.kind !== "split" && t.kind !== "leaf") return;
      while (rows.length <= t.depth) {
        var row = document.createElement("div");
        row.className = "depth";
        rows.push(row);
        tree.appendChild(row);
      }
      var box = document.createElement("div");
      var current = s && s.p === t.p && s.r === t.r;
      box.className = "box" + (t.kind === "leaf" ? " leaf" : "") + (current ? " current" : "");
      box.style.left = (100 * t.p / n) + "%";
      box.style.width = (100 * (t.r - t.p + 1) / n) + "%";
      box.textContent = "[" + t.p + ".." + t.r + "]";
      box.title = (t.kind === "leaf" ? "a leaf, insertion-sorted: " : "split after " + t.q + ": ") + box.textContent;
      rows[t.depth].appendChild(box);
    });
  }
  function show(n) {
    at = Math.max(0, Math.min(total, n));
    var s = at > 0 ? steps[at - 1] : null, a = valuesAfter(at), values = $("values");
    values.textContent = "";
    a.forEach(function (v, i) {
      var classes = "";
      if (s && i >= s.p && i <= s.r) classes += " range";
      if (s && s.writes.some(function (w) { return w[0] === i; })) classes += " written";
      values.appendChild(cell(v, i, classes));
    });
    ["merge_comparisons", "insertion_shifts", "insertion_comparisons"].forEach(function (name) {
      $(name).textContent = s ? s[name] : 0;
    });
    $("line").textContent = s ? at + ". " + lines[at - 1]
                              : (total ? "the values as they come; next: " + lines[0] : "no values to sort");
    $("position").textContent = "step " + at + " of " + total;
    showRuns(s, at);
    showTree(s);
    var hash = "#step=" + at;
    if (location.hash !== hash) history.replaceState(null, "", hash);
  }
  function stop() {
    if (timer !== null) clearInterval(timer);
    timer = null;
    $("play").textContent = "play";
  }
  function play() {
    if (timer !== null) return stop();
    if (at >= total) show(0);
    $("play").textContent = "pause";
    timer = setInterval(function () { if (at >= total) stop(); else show(at + 1); }, 600);
  }
  function fromHash() {
    var m = /step=(\d+)/.exec(location.hash);
    return m ? parseInt(m[1], 10) : 0;
  }
  $("first").onclick = function () { stop(); show(0); };
  $("back").onclick = function () { stop(); show(at - 1); };
  $("next").onclick = function () { stop(); show(at + 1); };
  $("end").onclick = function () { stop(); show(total); };
  $("play").onclick = play;
  document.addEventListener("keydown", function (e) {
    var keys = { ArrowRight: "next", ArrowLeft: "back", Home: "first", End: "end", " ": "play" };
    if (keys[e.key]) { e.preventDefault(); $(keys[e.key]).click(); }
  });
  window.addEventListener("hashchange", function () { if (fromHash() !== at) { stop(); show(fromHash()); } });
  show(fromHash());
})();
</script>
</body>
</html>
)";
}

}  // namespace setsort::ksweep_steps
