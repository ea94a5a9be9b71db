#include "setsort/analysis/Sizes.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace setsort {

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
        const double exact = static_cast<double>(from) * std::pow(10.0, static_cast<double>(i) / sizes.per_decade);
        if (!(exact <= 0x1p62)) break;  // Past what a long long holds after rounding.
        const auto n = static_cast<long long>(std::llround(exact));
        if (n > sizes.to) break;
        if (out.empty() || n != out.back()) out.push_back(n);
    }
    return out;
}

std::vector<SizePoint> size_points(const SetSweep& sweep) {
    std::vector<SizePoint> out;
    const SweepPoint& least = sweep.points[sweep.least_work];
    for (const KernelTimes& kt : sweep.kernels) {
        SizePoint s;
        s.n = sweep.n;
        s.kernel = kt.kernel;
        s.least_work_k = least.k;
        s.least_work_total = least.total();
        s.fastest_k = sweep.points[kt.fastest].k;
        s.fastest_ns = kt.fastest_ns;
        s.band_from = s.fastest_k;
        s.band_to = s.fastest_k;
        for (std::size_t at = 0; at < sweep.points.size(); ++at) {
            if (!kt.as_fast[at]) continue;
            s.band_from = std::min(s.band_from, sweep.points[at].k);
            s.band_to = std::max(s.band_to, sweep.points[at].k);
        }
        s.band = band_text(sweep.points, kt.as_fast);
        s.fastest_edge = kt.fastest_edge != Edge::inside ? kt.fastest_edge : kt.band_edge;
        s.least_work_k_every = sweep.every_k.least_work_k;
        s.fewest_comparisons_k = sweep.points[sweep.fewest_comparisons].k;
        out.push_back(s);
    }
    return out;
}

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
    const auto work = [](long long n) { return static_cast<double>(n) * std::log2(static_cast<double>(n) + 1); };
    for (std::size_t index = 0; index < ns.size(); ++index) {
        const long long n = ns[index];
        if (settings.before_size) {
            double later = 0;
            for (std::size_t i = index + 1; i < ns.size(); ++i) later += work(ns[i]);
            settings.before_size(index, n, work_done > 0 ? later * spent_ns / work_done : 0);
        }
        const std::vector<int> values = make_values(settings.shape, n, settings.seed, settings.shape_params);
        SweepSettings sweep = settings.sweep;
        sweep.ks = settings.ks ? settings.ks(n) : default_ks(n);
        sweep.with_null = false;  // Not reported: the shuffles would cost time for nothing.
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

}  // namespace setsort
