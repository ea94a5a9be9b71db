#include "setsort/analysis/Sweep.h"

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace setsort {

namespace {

using Clock = std::chrono::steady_clock;

double elapsed_ns(Clock::time_point from, Clock::time_point to) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count());
}

// Sorts copies of one set with the sweep's scratch memory and threads, on
// a chosen kernel: the scratch is allocated once, so no sample pays for
// fresh memory.
struct TimedSort {
    std::size_t n;
    int threads;
    SortScratch scratch;

    TimedSort(std::size_t n_values, int thread_count) : n(n_values), threads(thread_count) { scratch.ints(n); }

    SortCounts sort(Kernel kernel, int* values, int k) {
        SortOptions options;
        options.threads = threads;
        options.kernel = kernel;
        options.scratch = &scratch;
        return hybrid_sort(std::span<int>(values, n), k, options);
    }
};

// Times `batch` sorts at k on kernel of fresh copies of values, made in
// copies before the clock starts; returns the nanoseconds per sort.
double time_sample(TimedSort& sorter, Kernel kernel, const std::vector<int>& values,
                   std::vector<int>& copies, int k, std::int64_t batch) {
    const std::size_t n = values.size();
    for (std::int64_t b = 0; b < batch; ++b) {
        std::memcpy(copies.data() + static_cast<std::size_t>(b) * n, values.data(), sizeof(int) * n);
    }
    const Clock::time_point start = Clock::now();
    for (std::int64_t b = 0; b < batch; ++b) sorter.sort(kernel, copies.data() + static_cast<std::size_t>(b) * n, k);
    const Clock::time_point stop = Clock::now();
    return elapsed_ns(start, stop) / static_cast<double>(batch);
}

// Sorts back to back that make a sample last min_sample_ns, for sorts of
// about per_sort_ns each, as far as the copies may take.
std::int64_t batch_for(double per_sort_ns, std::size_t n) {
    const std::int64_t cap = std::max<std::int64_t>(1, max_sample_values / static_cast<std::int64_t>(std::max<std::size_t>(n, 1)));
    const auto wanted = static_cast<std::int64_t>(std::ceil(min_sample_ns / std::max(per_sort_ns, 1.0)));
    return std::clamp<std::int64_t>(wanted, 1, cap);
}

// Chooses one kernel's band among the groups of k that sort alike, their
// samples pooled, and marks it in times.
void mark_groups_band(const std::vector<SweepPoint>& points, const std::vector<std::vector<double>>& samples,
                      KernelTimes& times) {
    std::vector<long long> group_keys;  // In the order of their first k.
    std::vector<std::vector<double>> pooled;
    std::vector<std::size_t> group_of(points.size());
    for (std::size_t at = 0; at < points.size(); ++at) {
        const auto found = std::find(group_keys.begin(), group_keys.end(), points[at].group);
        group_of[at] = static_cast<std::size_t>(found - group_keys.begin());
        if (found == group_keys.end()) {
            group_keys.push_back(points[at].group);
            pooled.emplace_back();
        }
        pooled[group_of[at]].insert(pooled[group_of[at]].end(), samples[at].begin(), samples[at].end());
    }
    const Band band = choose_band(pooled);
    times.fastest_ns = band.stats[band.fastest].median;
    times.fastest = points.size();
    times.as_fast.assign(points.size(), false);
    for (std::size_t at = 0; at < points.size(); ++at) {
        times.as_fast[at] = band.as_fast[group_of[at]];
        if (group_of[at] == band.fastest && times.fastest == points.size()) times.fastest = at;
    }
}

}  // namespace

double SweepPoint::sd_total() const {
    return std::sqrt(sd.merge_comparisons * sd.merge_comparisons + sd.insertion_shifts * sd.insertion_shifts);
}

double SweepPoint::z_total() const {
    const double sd_all = sd_total();
    return sd_all > 0 ? (static_cast<double>(total()) - expected_total()) / sd_all : 0;
}

std::string randomness_text(const SetSweep& sweep) {
    const std::string start = "against random distinct values: ";
    if (!sweep.distinct) {
        return start + "this set holds repeated values, so the expectation for distinct values does not apply";
    }
    const SweepPoint* far = nullptr;
    for (const SweepPoint& p : sweep.points) {
        if (far == nullptr || std::abs(p.z_total()) > std::abs(far->z_total())) far = &p;
    }
    if (far == nullptr || far->sd_total() == 0) return start + "one value, no spread";
    char z[32];
    std::snprintf(z, sizeof z, "%.1f", far->z_total());
    const bool is_far = std::abs(far->z_total()) > far_from_random_sd;
    return start + "z = " + z + " at k = " + std::to_string(far->k) +
           (is_far ? " (this set is far from random)"
                   : " (the largest; within 4 sd at every k, as random values would be)");
}

double CostFit::at(const SweepPoint& p) const {
    return ns_per_comparison * static_cast<double>(p.merge_comparisons) +
           ns_per_shift * static_cast<double>(p.insertion_shifts) + ns_per_leaf * static_cast<double>(p.leaves);
}

namespace {
// Solves the 3 by 3 system held as rows [a | b] by Gaussian elimination with
// partial pivoting; false when it is singular.
bool solve3(std::array<std::array<double, 4>, 3> m, std::array<double, 3>& x) {
    for (std::size_t c = 0; c < 3; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < 3; ++r) {
            if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
        }
        std::swap(m[c], m[pivot]);
        if (std::abs(m[c][c]) < 1e-300) return false;
        for (std::size_t r = 0; r < 3; ++r) {
            if (r == c) continue;
            const double f = m[r][c] / m[c][c];
            for (std::size_t j = c; j < 4; ++j) m[r][j] -= f * m[c][j];
        }
    }
    for (std::size_t i = 0; i < 3; ++i) x[i] = m[i][3] / m[i][i];
    return true;
}
}  // namespace

CostFit fit_costs(const std::vector<SweepPoint>& points, const std::vector<TimeStats>& ns) {
    CostFit fit;
    // One observation per group: its first point and the median of its medians.
    std::vector<std::size_t> first;
    std::vector<std::vector<double>> medians;
    for (std::size_t at = 0; at < points.size(); ++at) {
        if (first.empty() || points[first.back()].group != points[at].group) {
            first.push_back(at);
            medians.emplace_back();
        }
        medians.back().push_back(ns[at].median);
    }
    fit.groups = first.size();
    if (fit.groups < min_fit_groups) return fit;
    std::vector<std::array<double, 3>> x;
    std::vector<double> y;
    for (std::size_t g = 0; g < first.size(); ++g) {
        const SweepPoint& p = points[first[g]];
        x.push_back({static_cast<double>(p.merge_comparisons), static_cast<double>(p.insertion_shifts),
                     static_cast<double>(p.leaves)});
        y.push_back(time_stats(medians[g]).median);
    }
    // Each column scaled to unit size, so that counts in the millions and
    // leaves in the hundreds condition the system alike.
    std::array<double, 3> scale{1, 1, 1};
    for (std::size_t j = 0; j < 3; ++j) {
        for (const auto& row : x) scale[j] = std::max(scale[j], std::abs(row[j]));
    }
    std::array<std::array<double, 4>, 3> normal{};
    for (std::size_t r = 0; r < x.size(); ++r) {
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j) normal[i][j] += x[r][i] / scale[i] * x[r][j] / scale[j];
            normal[i][3] += x[r][i] / scale[i] * y[r];
        }
    }
    std::array<double, 3> c{};
    if (!solve3(normal, c)) return fit;
    fit.ns_per_comparison = c[0] / scale[0];
    fit.ns_per_shift = c[1] / scale[1];
    fit.ns_per_leaf = c[2] / scale[2];
    double mean = 0;
    for (const double v : y) mean += v / static_cast<double>(y.size());
    double residual = 0;
    double spread = 0;
    double best = 0;
    for (std::size_t g = 0; g < first.size(); ++g) {
        const double predicted = fit.at(points[first[g]]);
        residual += (y[g] - predicted) * (y[g] - predicted);
        spread += (y[g] - mean) * (y[g] - mean);
        if (g == 0 || predicted < best) {
            best = predicted;
            fit.predicted_fastest = first[g];
        }
    }
    fit.r_squared = spread > 0 ? 1 - residual / spread : 1;
    fit.fitted = true;
    return fit;
}

std::size_t least_work_point(const std::vector<SweepPoint>& points) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].total() < points[best].total()) best = i;
    }
    return best;
}

std::vector<long long> split_groups(long long n, const std::vector<int>& ks) {
    // The range lengths of the split tree: each level halves the lengths of
    // the one above, the left half taking the odd element.
    std::vector<long long> lengths;
    std::vector<long long> level{n};
    while (!level.empty()) {
        std::vector<long long> next;
        for (long long m : level) {
            lengths.push_back(m);
            if (m >= 2) {
                next.push_back(m - m / 2);
                next.push_back(m / 2);
            }
        }
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        level = std::move(next);
    }
    std::sort(lengths.begin(), lengths.end());
    std::vector<long long> keys;
    for (int k : ks) {
        const auto above = std::upper_bound(lengths.begin(), lengths.end(), static_cast<long long>(k));
        keys.push_back(above == lengths.begin() ? 1 : *(above - 1));
    }
    return keys;
}

std::vector<std::pair<std::size_t, std::size_t>> band_runs(const std::vector<bool>& as_fast) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < as_fast.size(); ++i) {
        if (!as_fast[i]) continue;
        if (!runs.empty() && runs.back().second + 1 == i) {
            runs.back().second = i;
        } else {
            runs.emplace_back(i, i);
        }
    }
    return runs;
}

std::string band_text(const std::vector<SweepPoint>& points, const std::vector<bool>& as_fast) {
    std::string text;
    for (const auto& [first, last] : band_runs(as_fast)) {
        if (!text.empty()) text += ", ";
        text += std::to_string(points[first].k);
        if (last > first) {
            text += '-';
            text += std::to_string(points[last].k);
        }
    }
    return text;
}

namespace {

// Throws std::invalid_argument when a sweep cannot be run as settings say.
void check_settings(const std::vector<int>& values, const SweepSettings& settings) {
    auto refuse = [](const std::string& why) { throw std::invalid_argument("setsort::sweep_set: " + why); };
    if (values.empty()) refuse("no values to sweep");
    if (values.size() > static_cast<std::size_t>(INT_MAX)) refuse("more than INT_MAX values");
    if (settings.ks.empty()) refuse("no k to sweep");
    if (settings.ks.front() < 1 || std::adjacent_find(settings.ks.begin(), settings.ks.end(), std::greater_equal<>()) !=
                                       settings.ks.end()) {
        refuse("the ks must be ascending, distinct and at least 1");
    }
    if (settings.repeat < 1) refuse("repeat must be at least 1");
    if (settings.kernels.empty()) refuse("no kernel to time");
    for (std::size_t i = 0; i < settings.kernels.size(); ++i) {
        if (!kernel_supported(settings.kernels[i])) refuse(std::string("this CPU does not run the ") + kernel_name(settings.kernels[i]) + " kernel");
        if (std::find(settings.kernels.begin(), settings.kernels.begin() + static_cast<std::ptrdiff_t>(i),
                      settings.kernels[i]) != settings.kernels.begin() + static_cast<std::ptrdiff_t>(i)) {
            refuse(std::string("the ") + kernel_name(settings.kernels[i]) + " kernel is asked for twice");
        }
    }
}

}  // namespace

SetSweep sweep_set(int set, const std::vector<int>& values, const SweepSettings& settings) {
    check_settings(values, settings);
    SetSweep sweep;
    sweep.set = set;
    sweep.n = static_cast<int>(values.size());
    sweep.rounds = settings.repeat;
    const std::vector<long long> groups = split_groups(sweep.n, settings.ks);
    for (std::size_t at = 0; at < settings.ks.size(); ++at) {
        SweepPoint p;
        p.k = settings.ks[at];
        p.group = groups[at];
        p.expected = expected_counts<double>(sweep.n, p.k);
        p.sd = count_sds(sweep.n, p.k);
        p.leaves = leaf_count(sweep.n, p.k);
        sweep.points.push_back(p);
    }
    std::vector<int> ordered = values;
    std::sort(ordered.begin(), ordered.end());
    sweep.distinct = std::adjacent_find(ordered.begin(), ordered.end()) == ordered.end();
    TimedSort sorter(values.size(), settings.threads);
    std::vector<int> work(values.size());
    // The counters, from one sort per k; they are the same on every sort and kernel.
    for (SweepPoint& p : sweep.points) {
        std::copy(values.begin(), values.end(), work.begin());
        const SortCounts counts = sorter.sort(settings.kernels.front(), work.data(), p.k);
        p.merge_comparisons = counts.merge_comparisons;
        p.insertion_shifts = counts.insertion_shifts;
    }
    // Samples are taken for every (kernel, k) in turn: index kernel * ks + k.
    const std::size_t ks = sweep.points.size();
    const std::size_t series = ks * settings.kernels.size();
    std::vector<std::int64_t> batch(series, 1);
    std::vector<int> copies;
    const std::size_t rounds = static_cast<std::size_t>(settings.repeat);
    const std::size_t samples_in_all = series * (rounds + 1);
    std::size_t samples_done = 0;
    double ns_spent = 0;
    auto sample = [&](std::size_t at, int round) {
        const std::size_t k_at = at % ks;
        if (settings.progress) {
            const double per_sample = samples_done == 0 ? 0 : ns_spent / static_cast<double>(samples_done);
            settings.progress({round, settings.repeat, sweep.points[k_at].k,
                               per_sample * static_cast<double>(samples_in_all - samples_done)});
        }
        copies.resize(static_cast<std::size_t>(batch[at]) * values.size());
        const Clock::time_point start = Clock::now();
        const double per_sort =
            time_sample(sorter, settings.kernels[at / ks], values, copies, sweep.points[k_at].k, batch[at]);
        ns_spent += elapsed_ns(start, Clock::now());
        ++samples_done;
        return per_sort;
    };
    // The warm-up round: one sample of each, which also sizes its batch.
    for (std::size_t at = 0; at < series; ++at) batch[at] = batch_for(sample(at, 0), values.size());
    std::vector<std::vector<double>> times(series);
    for (std::size_t round = 1; round <= rounds; ++round) {
        for (std::size_t k_at = 0; k_at < ks; ++k_at) {
            for (std::size_t kernel = 0; kernel < settings.kernels.size(); ++kernel) {
                times[kernel * ks + k_at].push_back(sample(kernel * ks + k_at, static_cast<int>(round)));
            }
        }
    }
    sweep.least_work = least_work_point(sweep.points);
    for (std::size_t kernel = 0; kernel < settings.kernels.size(); ++kernel) {
        KernelTimes kt;
        kt.kernel = settings.kernels[kernel];
        const std::vector<std::vector<double>> mine(times.begin() + static_cast<std::ptrdiff_t>(kernel * ks),
                                                    times.begin() + static_cast<std::ptrdiff_t>((kernel + 1) * ks));
        for (const std::vector<double>& samples : mine) kt.ns.push_back(time_stats(samples));
        mark_groups_band(sweep.points, mine, kt);
        kt.fit = fit_costs(sweep.points, kt.ns);
        sweep.kernels.push_back(std::move(kt));
    }
    return sweep;
}

}  // namespace setsort
