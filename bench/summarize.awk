# Turns sort_bench's CSV output (run with --benchmark_repetitions=N
# --benchmark_report_aggregates_only=true --benchmark_format=csv) into a
# table of medians and ratios, one row per shape and size:
#   awk -F, -f bench/summarize.awk sort_bench.csv
# The hybrid's figure is its best k on one thread, per kernel path; the
# threaded figure is two threads at the k of the best of the two-thread
# runs, over one thread at that same k.
function ms(t, unit) {
    if (unit == "ns") return t / 1e6
    if (unit == "us") return t / 1e3
    if (unit == "ms") return t
    return t * 1e3
}
/_median"?,/ {
    name = $1
    gsub(/"/, "", name)
    sub(/_median$/, "", name)
    unit = $5
    gsub(/"/, "", unit)
    t = ms($3, unit)
    n = split(name, part, "/")
    if (part[1] == "hybrid") {
        key = part[2] "/" part[3]
        path = part[4]; k = part[5]; threads = part[6]
        hybrid[key, path, k, threads] = t
        paths[path] = 1
        kset[k] = 1
        cases[key] = 1
    } else if (part[1] == "literal") {
        key = part[3] "/" part[4]
        other[key, "literal"] = t
        cases[key] = 1
    } else {
        key = part[2] "/" part[3]
        other[key, part[1]] = t
        cases[key] = 1
    }
    order[++rows] = key
}
END {
    printf "| data / n | path | best k | hybrid ms | std::sort ms | std::stable_sort ms | literal k32 ms | vs sort | vs stable_sort | 2 threads ms (k) | 2 threads vs 1 |\n"
    printf "|---|---|---|---|---|---|---|---|---|---|---|\n"
    for (r = 1; r <= rows; ++r) {
        key = order[r]
        if (key in done) continue
        done[key] = 1
        for (path in paths) {
            best = -1; bestk = ""
            for (k in kset) {
                if ((key, path, k, "t1") in hybrid && (best < 0 || hybrid[key, path, k, "t1"] < best)) {
                    best = hybrid[key, path, k, "t1"]; bestk = k
                }
            }
            if (best < 0) continue
            t2 = -1; t2k = ""
            for (k in kset) {
                if ((key, path, k, "t2") in hybrid && (t2 < 0 || hybrid[key, path, k, "t2"] < t2)) {
                    t2 = hybrid[key, path, k, "t2"]; t2k = k
                }
            }
            s = other[key, "std_sort"]; st = other[key, "std_stable_sort"]; lit = other[key, "literal"]
            threaded = t2 < 0 ? "" : sprintf("%.4g (%s)", t2, t2k)
            ratio2 = t2 < 0 ? "" : sprintf("%.2fx", t2 / hybrid[key, path, t2k, "t1"])
            printf "| %s | %s | %s | %.4g | %.4g | %.4g | %.4g | %.2fx | %.2fx | %s | %s |\n", \
                key, path, substr(bestk, 2), best, s, st, lit, best / s, best / st, threaded, ratio2
        }
    }
}
