/*
 * Runs the sweep over k at a series of set sizes n, reduces each sweep to one SizePoint per
 * kernel, and turns the points into text with a least-squares fit of k to lg n. best_k_against_n
 * drives it: sweep_sizes gives the sizes, sweep_set times each, and size_points reduces the
 * result. The points then go to sizes_text, which picks one k out of each point with series_k, for
 * both the range of k and the fit. Points stay in order of size, and the text relies on that for
 * its first and last n.
 */
#include "setsort/analysis/Sizes.h"
#include "setsort/analysis/Speedup.h"
#include "setsort/analysis/SweepText.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>

namespace setsort {

// Sizes ascend without repeats, and the list is empty when sizes.to lies below the start. Doubling
// from 100 to 1000 gives 100, 200, 400 and 800: the end itself appears only when a step lands on
// it.
std::vector<long long> sweep_sizes(const SizeRange& sizes) {
    std::vector<long long> out;
    const long long from = std::max(sizes.from, 1LL);
    if (sizes.per_decade <= 0) {
        // Doubling stops before it could pass the largest long long.
        for (long long n = from; n <= sizes.to; n *= 2) {
            out.push_back(n);
            if (n > sizes.to / 2) break;
        }
        return out;
    }
    for (int i = 0;; ++i) {
        // Each size comes from i and not from the size before, so rounding does not build up: 3
        // per decade from 100 gives 100, 215, 464, 1000.
        const double exact = static_cast<double>(from) * std::pow(10.0, static_cast<double>(i) / sizes.per_decade);
        if (!(exact <= 0x1p62)) break;  // Past what a long long holds after rounding.
        const auto n = static_cast<long long>(std::llround(exact));
        if (n > sizes.to) break;
        // Small sizes can round to the same integer: at 10 per decade from 1, the steps 1 and 1.26
        // both give 1. Sizes never fall, so comparing with the last one is enough.
        if (out.empty() || n != out.back()) out.push_back(n);
    }
    return out;
}

namespace {

// The largest k whose group ran no slower than merge sort alone (k = 1)
// beyond the noise, and whether the sweep may have stopped short of it.
void set_break_even(const SetSweep& sweep, const KernelTimes& kt, SizePoint& s) {
    // Without a timing at k = 1 there is nothing to compare with, and s keeps its default
    // break-even.
    if (sweep.points.front().k != 1 || group_samples(sweep, kt, 1).empty()) return;
    long long last_timed = 1;
    long long even = 1;
    for (std::size_t at = 0; at < sweep.points.size(); ++at) {
        const long long group = sweep.points[at].group;
        // Neighbouring ks of one group share its timing, so a group is judged once, at its first
        // point; groups without samples are passed over.
        if ((at > 0 && sweep.points[at - 1].group == group) || group_samples(sweep, kt, group).empty()) continue;
        last_timed = group;
        // A later group that holds even replaces an earlier one, even when a group between them
        // was slower.
        const Speedup against = speedup(sweep, kt, group, 1);  // Its time over merge sort's.
        // Within the noise, or within band_floor, which a shared machine cannot resolve.
        if (against.times - against.half_width <= 1 || against.times <= 1 + band_floor) even = group;
    }
    s.break_even_k = static_cast<int>(std::min<long long>(group_last_k(sweep.n, even), sweep.n));
    // If the last group timed still held even, larger ks might too, unless k has already reached
    // n.
    s.break_even_beyond = even == last_timed && s.break_even_k < sweep.n;
}

}  // namespace

std::vector<SizePoint> size_points(const SetSweep& sweep) {
    std::vector<SizePoint> out;
    const SweepPoint& least = sweep.points[sweep.least_work];
    for (const KernelTimes& kt : sweep.kernels) {
        SizePoint s;
        s.n = sweep.n;
        s.kernel = kt.kernel;
        // A count, not a time: over every k when the ks were walked, since
        // where a walk stops depends on the times.
        s.least_work_k = sweep.walk.walked ? sweep.every_k.least_work_k : least.k;
        s.least_work_total = sweep.walk.walked ? sweep.every_k.least_work : least.total();
        s.fastest_k = sweep.points[kt.fastest].k;
        s.fastest_ns = kt.fastest_ns;
        const std::vector<KSpan> band = band_groups(sweep.points, kt.as_fast);
        s.band_from = static_cast<int>(band.front().first);  // The fastest is in the band.
        s.band_to = static_cast<int>(band.back().last);
        s.band = band_groups_text(sweep.points, kt.as_fast);
        // The edge of the fastest k takes precedence; the band's edge is reported only when the
        // fastest lies inside.
        s.fastest_edge = kt.fastest_edge != Edge::inside ? kt.fastest_edge : kt.band_edge;
        s.least_work_k_every = sweep.every_k.least_work_k;
        s.fewest_comparisons_k = sweep.points[sweep.fewest_comparisons].k;
        set_break_even(sweep, kt, s);
        out.push_back(s);
    }
    return out;
}

// Every k from 1 to n, capped at default_max_k; an n below 1 still gives k = 1.
std::vector<int> default_ks(long long n) {
    std::vector<int> ks;
    const long long last = std::clamp<long long>(n, 1, default_max_k);
    for (int k = 1; k <= last; ++k) ks.push_back(k);
    return ks;
}

std::vector<SizePoint> best_k_against_n(const SizeSweepSettings& settings) {
    const std::vector<long long> ns = sweep_sizes(settings.sizes);
    std::vector<SizePoint> points;
    // The time left after a size, estimated from the time per n log n so far.
    double spent_ns = 0;
    double work_done = 0;
    // The 1 added inside the logarithm keeps the work of n = 1 above zero, so work_done can serve
    // as a divisor after any size.
    const auto work = [](long long n) { return static_cast<double>(n) * std::log2(static_cast<double>(n) + 1); };
    for (std::size_t index = 0; index < ns.size(); ++index) {
        const long long n = ns[index];
        if (settings.before_size) {
            double later = 0;
            // Counts only the sizes after the one about to start. With sizes 1000, 2000 and 4000,
            // if the first took 1 s, the call before 2000 passes about 4.8 s, the work of 4000
            // over that of 1000. The first call passes 0, having nothing to estimate from.
            for (std::size_t i = index + 1; i < ns.size(); ++i) later += work(ns[i]);
            settings.before_size(index, n, work_done > 0 ? later * spent_ns / work_done : 0);
        }
        const std::vector<int> values = make_values(settings.shape, n, settings.seed, settings.shape_params);
        SweepSettings sweep = settings.sweep;
        sweep.ks = settings.ks ? settings.ks(n) : default_ks(n);
        sweep.with_null = false;  // Not reported: the shuffles would cost time for nothing.
        sweep.turn_past_merge_sort = true;  // A walk goes on to merge sort's break-even, (c)'s answer.
        // Only the sweep is timed; making the values and the callbacks stay out of the estimate.
        const auto start = std::chrono::steady_clock::now();
        const SetSweep swept = sweep_set(static_cast<int>(index) + 1, values, sweep);
        spent_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        work_done += work(n);
        const std::vector<SizePoint> reduced = size_points(swept);
        if (settings.after_size) settings.after_size(reduced);
        if (settings.after_sweep) settings.after_sweep(swept);
        points.insert(points.end(), reduced.begin(), reduced.end());
    }
    return points;
}

namespace {

int series_k(const SizePoint& p, SizeSeries series) {
    switch (series) {
        case SizeSeries::least_work: return p.least_work_k;
        case SizeSeries::fastest: return p.fastest_k;
        case SizeSeries::largest_as_fast: return p.band_to;
        case SizeSeries::break_even: return p.break_even_k;
    }
    return p.fastest_k;
}

// "k between 4 and 6 from n = 100 to 1000000" or "k = 4 from ...", and how
// well c lg n fits it.
std::string span_text(const std::vector<SizePoint>& points, Kernel kernel, SizeSeries series) {
    // The kernel must occur in points, or low would keep its starting INT_MAX. first_n uses 0 for
    // not yet set, which no size from sweep_sizes can be.
    int low = INT_MAX;
    int high = 0;
    long long first_n = 0;
    long long last_n = 0;
    for (const SizePoint& p : points) {
        if (p.kernel != kernel) continue;
        low = std::min(low, series_k(p, series));
        high = std::max(high, series_k(p, series));
        if (first_n == 0) first_n = p.n;
        last_n = p.n;
    }
    std::string text = low == high ? "k = " + std::to_string(low)
                                   : "k between " + std::to_string(low) + " and " + std::to_string(high);
    text += " from n = " + std::to_string(first_n) + " to " + std::to_string(last_n);
    const LgNFit fit = fit_lg_n(points, kernel, series);
    char how[120];
    // NaN has to be tested first: fits() is false for it, so it would otherwise be reported as a
    // poor fit.
    if (std::isnan(fit.r_squared)) {
        std::snprintf(how, sizeof how, "; too few sizes to fit c lg n");
    } else if (fit.fits()) {
        std::snprintf(how, sizeof how, "; c lg n fits it with R\u00b2 %.2f (c = %.2g)", fit.r_squared, fit.c);
    } else {
        std::snprintf(how, sizeof how, "; c lg n does not fit it (R\u00b2 %.2f)", fit.r_squared);
    }
    return text + how;
}

// "; at n = 1000, 10000 it may lie beyond the ks timed": the sizes whose
// break-even the sweep may have stopped short of.
std::string beyond_text(const std::vector<SizePoint>& points, Kernel kernel) {
    std::string ns;
    for (const SizePoint& p : points) {
        if (p.kernel != kernel || !p.break_even_beyond) continue;
        ns += (ns.empty() ? "" : ", ") + std::to_string(p.n);
    }
    return ns.empty() ? "" : "; at n = " + ns + " it may lie beyond the ks timed";
}

}  // namespace

bool LgNFit::fits() const { return r_squared >= min_lg_n_r_squared; }

std::vector<Kernel> size_kernels(const std::vector<SizePoint>& points) {
    std::vector<Kernel> kernels;
    for (const SizePoint& p : points) {
        if (std::find(kernels.begin(), kernels.end(), p.kernel) == kernels.end()) kernels.push_back(p.kernel);
    }
    return kernels;
}

// Least squares for a line through the origin: c is the sum of k lg n over the sum of lg² n. For k
// = 3 at n = 4 and k = 4 at n = 16, c = 22 / 20 = 1.1. Sizes below 2 are left out of both passes,
// since lg 1 = 0 says nothing about c.
LgNFit fit_lg_n(const std::vector<SizePoint>& points, Kernel kernel, SizeSeries series) {
    double k_lg = 0;
    double lg_lg = 0;
    double sum = 0;
    double count = 0;
    for (const SizePoint& p : points) {
        if (p.kernel != kernel || p.n < 2) continue;
        const double lg = std::log2(static_cast<double>(p.n));
        const double k = series_k(p, series);
        k_lg += k * lg;
        lg_lg += lg * lg;
        sum += k;
        count += 1;
    }
    LgNFit fit;
    fit.c = lg_lg > 0 ? k_lg / lg_lg : 0;
    double residual = 0;
    double spread = 0;
    for (const SizePoint& p : points) {
        if (p.kernel != kernel || p.n < 2) continue;
        const double k = series_k(p, series);
        const double off = k - fit.c * std::log2(static_cast<double>(p.n));
        residual += off * off;
        spread += (k - sum / count) * (k - sum / count);
    }
    // Compares the squared misses with the spread about the mean k. In the example above that is 1
    // - 0.8 / 0.5 = -0.6: with no intercept, the line can do worse than a constant, so the value
    // may be negative. It is NaN with fewer than two sizes or when k never changes, where the
    // division has no meaning.
    fit.r_squared = count >= 2 && spread > 0 ? 1 - residual / spread : std::nan("");
    return fit;
}

std::string sizes_text(const std::vector<SizePoint>& points) {
    if (points.empty()) return "";
    // Least work is a count that size_points sets alike for each kernel of a sweep, so the first
    // kernel's points speak for all.
    std::string text = "least work: " + span_text(points, points.front().kernel, SizeSeries::least_work) + "\n";
    for (const Kernel kernel : size_kernels(points)) {
        const std::string name = kernel_name(kernel);
        text += "fastest (" + name + "): " + span_text(points, kernel, SizeSeries::fastest) + "\n";
        text += "largest k as fast as the fastest within noise (" + name + "): " +
                span_text(points, kernel, SizeSeries::largest_as_fast) + "\n";
        text += "largest k no slower than merge sort alone (k = 1) within noise (" + name +
                "), the exercise's (c) measured: " + span_text(points, kernel, SizeSeries::break_even) +
                beyond_text(points, kernel) + "; the theory's answer: \u0398(lg n)\n";
    }
    return text;
}

}  // namespace setsort
