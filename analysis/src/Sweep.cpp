#include "setsort/analysis/Sweep.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "setsort/split_tree.h"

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
// samples pooled, and marks it in times, with each group's share of the
// resamples.
void mark_groups_band(const std::vector<SweepPoint>& points, const std::vector<std::vector<double>>& samples,
                      const BandSettings& settings, KernelTimes& times) {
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
    const Band band = choose_band(pooled, settings);
    times.statistic = settings.statistic;
    times.fastest_ns = statistic_of(band.stats[band.fastest], settings.statistic);
    times.fastest = points.size();
    times.as_fast.assign(points.size(), false);
    times.fastest_share.assign(points.size(), 0);
    for (std::size_t at = 0; at < points.size(); ++at) {
        times.as_fast[at] = band.as_fast[group_of[at]];
        times.fastest_share[at] = band.fastest_share[group_of[at]];
        if (group_of[at] == band.fastest && times.fastest == points.size()) times.fastest = at;
    }
}

}  // namespace

std::string randomness_text(const SetSweep& sweep) {
    const std::string start = "against a random order of these values";
    const std::string source = sweep.distinct ? " (exact for distinct values)"
                                              : " (from " + std::to_string(sweep.shuffles) + " shuffles of this set's values)";
    const SweepPoint* far = nullptr;
    for (const SweepPoint& p : sweep.points) {
        if (!p.deviation.defined) continue;
        if (far == nullptr || std::abs(p.z_total()) > std::abs(far->z_total())) far = &p;
    }
    if (far == nullptr) {
        return start + ": every order of these values sorts alike (there is one value, or all are equal), so there is "
                       "nothing to compare";
    }
    char z[32];
    std::snprintf(z, sizeof z, "%.1f", far->z_total());
    char p[64];
    std::snprintf(p, sizeof p, "%.2g", far->deviation.p);
    std::string text = start + source + ": z = " + z + " at k = " + std::to_string(far->k) + ", p = " + p;
    if (far->deviation.p_resolution > 0) text += " (p resolves 1/" + std::to_string(sweep.shuffles + 1) + ")";
    const bool is_far = std::abs(far->z_total()) > far_from_random_sd;
    return text + (is_far ? "; this set is far from random"
                          : "; the largest, within 4 sd at every k, as random values would be");
}

std::string fastest_shares_text(const SetSweep& sweep, const KernelTimes& times) {
    // The groups, in the order of their ks, each with its share.
    std::vector<std::pair<std::size_t, std::size_t>> groups;  // First and last point.
    for (std::size_t at = 0; at < sweep.points.size(); ++at) {
        if (!groups.empty() && sweep.points[groups.back().first].group == sweep.points[at].group) {
            groups.back().second = at;
        } else {
            groups.emplace_back(at, at);
        }
    }
    std::sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
        return times.fastest_share[a.first] > times.fastest_share[b.first];
    });
    std::string text;
    for (const auto& [first, last] : groups) {
        const double share = times.fastest_share[first];
        if (share < named_share) break;
        if (!text.empty()) text += ", ";
        char group[96];
        if (last > first) {
            std::snprintf(group, sizeof group, "k %d-%d (%.0f%%)", sweep.points[first].k, sweep.points[last].k, 100 * share);
        } else {
            std::snprintf(group, sizeof group, "k %d (%.0f%%)", sweep.points[first].k, 100 * share);
        }
        text += group;
    }
    return text;
}

double CostFit::at(const SweepPoint& p) const {
    return ns_per_comparison * static_cast<double>(p.merge_comparisons) +
           ns_per_shift * static_cast<double>(p.insertion_shifts) + ns_per_leaf * static_cast<double>(p.leaves);
}

namespace {

// Pivots smaller than this share of the largest diagonal of the normal
// equations make the system singular: the columns, scaled to unit size,
// are then dependent to within rounding.
constexpr double singular_pivot = 1e-12;

// Solves the 3 by 3 system held as rows [a | b] by Gaussian elimination with
// partial pivoting; false when it is singular.
bool solve3(std::array<std::array<double, 4>, 3> m, std::array<double, 3>& x) {
    double largest = 0;
    for (std::size_t i = 0; i < 3; ++i) largest = std::max(largest, std::abs(m[i][i]));
    for (std::size_t c = 0; c < 3; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < 3; ++r) {
            if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
        }
        std::swap(m[c], m[pivot]);
        if (!(std::abs(m[c][c]) > singular_pivot * largest)) return false;
        for (std::size_t r = 0; r < 3; ++r) {
            if (r == c) continue;
            const double f = m[r][c] / m[c][c];
            for (std::size_t j = c; j < 4; ++j) m[r][j] -= f * m[c][j];
        }
    }
    for (std::size_t i = 0; i < 3; ++i) x[i] = m[i][3] / m[i][i];
    return true;
}

// The names of the fit's three counts, and of their costs.
constexpr const char* count_names[] = {"merge comparisons", "shifts", "leaves"};
constexpr const char* cost_names[] = {"comparison", "shift", "leaf"};

// Why the columns cannot be fitted, when one of them is the same at every
// group: "every k makes 0 shifts"; empty when none is.
std::string constant_column(const std::vector<std::array<double, 3>>& x) {
    for (std::size_t j = 0; j < 3; ++j) {
        const bool same = std::all_of(x.begin(), x.end(), [&](const auto& row) { return row[j] == x.front()[j]; });
        if (!same) continue;
        char text[96];
        std::snprintf(text, sizeof text, "every k makes %.0f %s", x.front()[j], count_names[j]);
        return text;
    }
    return "";
}

// Why fitted costs c are not physical, "" when they are: a cost that is
// not positive, or an R² below min_fit_r_squared.
std::string not_physical(const std::array<double, 3>& c, double r_squared) {
    std::string why;
    for (std::size_t j = 0; j < 3; ++j) {
        if (c[j] > 0) continue;
        if (!why.empty()) why += ", ";
        why += std::string("a cost per ") + cost_names[j] + (c[j] < 0 ? " below zero" : " of zero");
    }
    if (r_squared < min_fit_r_squared) {
        char text[64];
        std::snprintf(text, sizeof text, "R\u00b2 %.3f below %.1f", r_squared, min_fit_r_squared);
        if (!why.empty()) why += ", ";
        why += text;
    }
    return why;
}

}  // namespace

CostFit fit_costs(const std::vector<SweepPoint>& points, const std::vector<TimeStats>& ns, Statistic statistic) {
    CostFit fit;
    // One observation per group: its first point and the median of its ks' values.
    std::vector<std::size_t> first;
    std::vector<std::vector<double>> values;
    for (std::size_t at = 0; at < points.size(); ++at) {
        if (first.empty() || points[first.back()].group != points[at].group) {
            first.push_back(at);
            values.emplace_back();
        }
        values.back().push_back(statistic_of(ns[at], statistic));
    }
    fit.groups = first.size();
    if (fit.groups < min_fit_groups) {
        fit.status = CostFit::Status::too_few_groups;
        return fit;
    }
    std::vector<std::array<double, 3>> x;
    std::vector<double> y;
    for (std::size_t g = 0; g < first.size(); ++g) {
        const SweepPoint& p = points[first[g]];
        x.push_back({static_cast<double>(p.merge_comparisons), static_cast<double>(p.insertion_shifts),
                     static_cast<double>(p.leaves)});
        y.push_back(time_stats(values[g]).median);
    }
    if (const std::string constant = constant_column(x); !constant.empty()) {
        fit.status = CostFit::Status::singular;
        fit.reason = constant;
        return fit;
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
    if (!solve3(normal, c)) {
        fit.status = CostFit::Status::singular;
        fit.reason = "the groups' counts cannot tell the three costs apart";
        return fit;
    }
    for (std::size_t j = 0; j < 3; ++j) c[j] /= scale[j];
    fit.ns_per_comparison = c[0];
    fit.ns_per_shift = c[1];
    fit.ns_per_leaf = c[2];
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
    fit.reason = not_physical(c, fit.r_squared);
    fit.status = fit.reason.empty() ? CostFit::Status::fitted : CostFit::Status::not_physical;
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
    // the one above, down to ranges of one value.
    std::vector<long long> lengths;
    std::vector<long long> level{n};
    while (!level.empty()) {
        std::vector<long long> next;
        for (long long m : level) {
            lengths.push_back(m);
            if (!split_tree::is_leaf(m, 1LL)) {
                const auto [left, right] = split_tree::halves(m);
                next.push_back(left);
                next.push_back(right);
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
    if (settings.shuffles < 1) refuse("shuffles must be at least 1");
    if (settings.resamples < 1) refuse("resamples must be at least 1");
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

namespace {

// The points of a sweep of values at settings.ks: their groups and leaves,
// their counts from one sort each on the first kernel (the counts are the
// same on every sort and kernel), and the null with each total's deviation
// from it.
void count_points(const std::vector<int>& values, const SweepSettings& settings, TimedSort& sorter, SetSweep& sweep) {
    const long long n = static_cast<long long>(values.size());
    const std::vector<long long> groups = split_groups(n, settings.ks);
    const Null null =
        settings.with_null ? null_for(values, settings.ks, settings.shuffles, settings.seed, settings.poll) : Null{};
    sweep.distinct = null.source == Null::Source::exact;
    sweep.shuffles = null.shuffles;
    std::vector<int> work(values.size());
    for (std::size_t at = 0; at < settings.ks.size(); ++at) {
        SweepPoint p;
        p.k = settings.ks[at];
        p.group = groups[at];
        p.leaves = leaf_count(n, p.k);
        if (settings.poll) settings.poll();
        std::copy(values.begin(), values.end(), work.begin());
        const SortCounts counts = sorter.sort(settings.kernels.front(), work.data(), p.k);
        p.merge_comparisons = counts.merge_comparisons;
        p.insertion_shifts = counts.insertion_shifts;
        if (settings.with_null) {
            p.expected = null.mean[at];
            p.sd = null.sd[at];
            p.total_sd = null.sd_total[at];
            p.deviation = deviation(null, at, p.total());
        }
        sweep.points.push_back(p);
    }
    sweep.least_work = least_work_point(sweep.points);
}

// The timed samples of every (kernel, k), at index kernel * ks + k: a
// warm-up round, which also sizes each one's batch, then settings.repeat
// rounds of one sample each, taken in turn.
std::vector<std::vector<double>> timed_samples(const std::vector<int>& values, const SweepSettings& settings,
                                               TimedSort& sorter, const SetSweep& sweep) {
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
        if (settings.poll) settings.poll();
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
    for (std::size_t at = 0; at < series; ++at) batch[at] = batch_for(sample(at, 0), values.size());
    std::vector<std::vector<double>> times(series);
    for (std::size_t round = 1; round <= rounds; ++round) {
        for (std::size_t k_at = 0; k_at < ks; ++k_at) {
            for (std::size_t kernel = 0; kernel < settings.kernels.size(); ++kernel) {
                times[kernel * ks + k_at].push_back(sample(kernel * ks + k_at, static_cast<int>(round)));
            }
        }
    }
    return times;
}

// What the samples of one kernel say: each k's statistics and steadiness,
// the fastest k, the band, the shares of the resamples and the cost fit.
KernelTimes kernel_times(Kernel kernel, const std::vector<std::vector<double>>& samples, const SweepSettings& settings,
                         const SetSweep& sweep) {
    KernelTimes kt;
    kt.kernel = kernel;
    for (const std::vector<double>& mine : samples) {
        kt.ns.push_back(time_stats(mine));
        kt.unsteady.push_back(unsteady(mine));
    }
    mark_groups_band(sweep.points, samples, {settings.statistic, settings.resamples, settings.seed}, kt);
    kt.fit = fit_costs(sweep.points, kt.ns, settings.statistic);
    return kt;
}

}  // namespace

SetSweep sweep_set(int set, const std::vector<int>& values, const SweepSettings& settings) {
    check_settings(values, settings);
    SetSweep sweep;
    sweep.set = set;
    sweep.n = static_cast<int>(values.size());
    sweep.rounds = settings.repeat;
    TimedSort sorter(values.size(), settings.threads);
    count_points(values, settings, sorter, sweep);
    const std::vector<std::vector<double>> times = timed_samples(values, settings, sorter, sweep);
    const std::size_t ks = sweep.points.size();
    for (std::size_t kernel = 0; kernel < settings.kernels.size(); ++kernel) {
        const std::vector<std::vector<double>> mine(times.begin() + static_cast<std::ptrdiff_t>(kernel * ks),
                                                    times.begin() + static_cast<std::ptrdiff_t>((kernel + 1) * ks));
        sweep.kernels.push_back(kernel_times(settings.kernels[kernel], mine, settings, sweep));
    }
    return sweep;
}

}  // namespace setsort
