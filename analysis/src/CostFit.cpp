// The cost fit: the time of a sort as costs per count of a model (per merge
// comparison, per insertion shift and per leaf; or per value moved, per
// leaf register step, per leaf and per scan step), fitted by least squares,
// with its small solver and what makes a fit singular or not physical.
#include "setsort/analysis/Sweep.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include "setsort/split_tree.h"

namespace setsort {

const char* fit_status_name(CostFit::Status status) {
    switch (status) {
        case CostFit::Status::fitted: return "fitted";
        case CostFit::Status::too_few_groups: return "too few groups";
        case CostFit::Status::singular: return "singular";
        case CostFit::Status::not_physical: return "not physical";
        case CostFit::Status::disagrees: return "disagrees";
    }
    return "";
}

const char* cost_model_name(CostModel model) { return model == CostModel::registers ? "registers" : "counts"; }

std::optional<CostModel> cost_model_named(std::string_view name) {
    for (const CostModel m : {CostModel::counts, CostModel::registers}) {
        if (name == cost_model_name(m)) return m;
    }
    return std::nullopt;
}

CostModel cost_model_of(Kernel kernel) {
    return kernel == Kernel::avx2 || kernel == Kernel::avx512 ? CostModel::registers : CostModel::counts;
}

int register_lanes(Kernel kernel) { return kernel == Kernel::avx512 ? 16 : kernel == Kernel::avx2 ? 8 : 1; }

namespace {

// The register steps of the insertion sort of a leaf of m values on
// registers of `lanes` ints: the j-th key steps through ceil(j / lanes)
// registers, so m = q lanes + r values take lanes q (q + 1) / 2 + r (q + 1).
double leaf_register_steps(long long m, int lanes) {
    const auto q = static_cast<double>(m / lanes);
    const auto r = static_cast<double>(m % lanes);
    return lanes * q * (q + 1) / 2 + r * (q + 1);
}

// Over the sort of m values at k: the values its merges move, the register
// steps of its leaves that fit the registers and of those scanned, and the
// values in the scanned leaves.
struct TreeWork {
    double moves = 0;
    double steps = 0;
    double scan_steps = 0;
    double scanned_values = 0;
    double sorted_leaves = 0;
};
struct TreeShape {
    long long k;
    int lanes;
    long long leaf_values;  // The longest leaf sorted in registers.
};
TreeWork tree_work(long long m, const TreeShape& shape, std::map<long long, TreeWork>& known) {
    if (m <= std::max(shape.k, 1LL)) {
        if (m <= 1) return {};  // Copied, not sorted.
        const double steps = leaf_register_steps(m, shape.lanes);
        if (m > shape.leaf_values) return {0, 0, steps, static_cast<double>(m), 1};
        return {0, steps, 0, 0, 1};
    }
    if (const auto found = known.find(m); found != known.end()) return found->second;
    const split_tree::Halves<long long> h = split_tree::halves(m);
    const TreeWork left = tree_work(h.left, shape, known);
    const TreeWork right = tree_work(h.right, shape, known);
    const TreeWork both{static_cast<double>(m) + left.moves + right.moves, left.steps + right.steps,
                        left.scan_steps + right.scan_steps, left.scanned_values + right.scanned_values,
                        left.sorted_leaves + right.sorted_leaves};
    known.emplace(m, both);
    return both;
}

}  // namespace

RegisterCounts register_counts(long long n, long long k, int lanes, std::int64_t shifts) {
    return register_counts(n, k, lanes, shifts, leaf_registers * std::max(lanes, 1));
}

RegisterCounts register_counts(long long n, long long k, int lanes, std::int64_t shifts, long long leaf_values) {
    lanes = std::max(lanes, 1);
    std::map<long long, TreeWork> known;
    const TreeWork work = tree_work(n, {k, lanes, leaf_values}, known);
    // A scan moves the values above its key a register at a time: the
    // scanned leaves' share of the shifts, by their values.
    const double scanned_shifts = n > 0 ? static_cast<double>(shifts) * work.scanned_values / static_cast<double>(n) : 0;
    return {work.moves, work.steps, work.scan_steps + scanned_shifts / lanes, work.sorted_leaves, work.scanned_values};
}

namespace {

// The most costs a model prices.
constexpr std::size_t max_costs = 6;
using Row = std::array<double, max_costs>;

// A point's counts under fit's model, in the order of the names below.
Row counts_row(const SweepPoint& p, const CostFit& fit) {
    const auto leaves = static_cast<double>(p.leaves);
    if (fit.model == CostModel::registers) {
        const RegisterCounts c = register_counts(fit.n, p.k, fit.lanes, p.insertion_shifts, fit.leaf_values);
        return {c.moves, c.leaf_steps, leaves, c.scan_steps, c.sorted_leaves, c.scanned_values};
    }
    return {static_cast<double>(p.merge_comparisons), static_cast<double>(p.insertion_shifts), leaves, 0, 0, 0};
}

// The names of each model's counts, and of their costs.
constexpr const char* count_names[2][max_costs] = {
    {"merge comparisons", "shifts", "leaves", "", "", ""},
    {"values moved", "leaf register steps", "leaves", "scan steps", "leaves sorted", "values scanned"}};
constexpr const char* cost_names[2][max_costs] = {
    {"comparison", "shift", "leaf", "", "", ""},
    {"value moved", "leaf step", "leaf", "scan step", "leaf sorted", "value scanned"}};

// The model's row of the names above.
std::size_t names_of(CostModel model) { return model == CostModel::registers ? 1 : 0; }

}  // namespace

double CostFit::at(const SweepPoint& p) const {
    const Row c = counts_row(p, *this);
    if (model == CostModel::registers) {
        return ns_per_move * c[0] + ns_per_leaf_step * c[1] + ns_per_leaf * c[2] + ns_per_scan_step * c[3] +
               ns_per_leaf_sorted * c[4] + ns_per_scanned_value * c[5];
    }
    return ns_per_comparison * c[0] + ns_per_shift * c[1] + ns_per_leaf * c[2];
}

namespace {

// Pivots smaller than this share of the largest diagonal of the normal
// equations make the system singular: the columns, scaled to unit size,
// are then dependent to within rounding.
constexpr double singular_pivot = 1e-12;

// Solves the first `size` rows and columns of the system held as rows
// [a | b] (b in the last column) by Gaussian elimination with partial
// pivoting; false when it is singular.
using System = std::array<std::array<double, max_costs + 1>, max_costs>;
using Priced = std::vector<std::size_t>;  // The columns a fit prices, in order.
bool solve(System m, std::size_t size, Row& x) {
    double largest = 0;
    for (std::size_t i = 0; i < size; ++i) largest = std::max(largest, std::abs(m[i][i]));
    for (std::size_t c = 0; c < size; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < size; ++r) {
            if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
        }
        std::swap(m[c], m[pivot]);
        if (!(std::abs(m[c][c]) > singular_pivot * largest)) return false;
        for (std::size_t r = 0; r < size; ++r) {
            if (r == c) continue;
            const double f = m[r][c] / m[c][c];
            for (std::size_t j = c; j <= max_costs; ++j) m[r][j] -= f * m[c][j];
        }
    }
    for (std::size_t i = 0; i < size; ++i) x[i] = m[i][max_costs] / m[i][i];
    return true;
}

// The groups that must scan leaves before a fit tells the scans' steps
// from their values: with one or two, a cost each fits them exactly and
// comes out of noise (below zero on the sweeps of k up to 128, at 10^4 to
// 10^6 values); the steps matter for leaves of hundreds of values
// (bench/README.md, "Cost models against the measurement").
constexpr std::ptrdiff_t min_scanning_groups = 3;

// The columns a fit of model prices over rows x: the first three, and of
// the register model the values scanned when some group scans a leaf, the
// scans' steps when min_scanning_groups do, and the leaves sorted when
// some group's differ from its leaves (leaves of one value, which are
// copied, at k 1 and 2): a count that no group tells from another is left
// unpriced.
Priced priced_costs(CostModel model, const std::vector<Row>& x) {
    Priced priced{0, 1, 2};
    if (model != CostModel::registers) return priced;
    const auto scanning = std::count_if(x.begin(), x.end(), [](const Row& row) { return row[5] > 0; });
    if (scanning >= min_scanning_groups) priced.push_back(3);
    if (std::any_of(x.begin(), x.end(), [](const Row& row) { return row[4] != row[2]; })) priced.push_back(4);
    if (scanning > 0) priced.push_back(5);
    return priced;
}

// Why the columns cannot be fitted, when one of them is the same at every
// group: "every k makes 0 shifts"; empty when none is.
std::string constant_column(const std::vector<Row>& x, const Priced& priced, CostModel model) {
    for (const std::size_t j : priced) {
        const bool same = std::all_of(x.begin(), x.end(), [&](const Row& row) { return row[j] == x.front()[j]; });
        if (!same) continue;
        char text[96];
        std::snprintf(text, sizeof text, "every k makes %.0f %s", x.front()[j], count_names[names_of(model)][j]);
        return text;
    }
    return "";
}

// Why fitted costs c are not physical, "" when they are: a cost that is
// not positive, or an R² below min_fit_r_squared.
std::string not_physical(const Row& c, const Priced& priced, double r_squared, CostModel model) {
    std::string why;
    for (const std::size_t j : priced) {
        if (c[j] > 0) continue;
        if (!why.empty()) why += ", ";
        why += std::string("a cost per ") + cost_names[names_of(model)][j] + (c[j] < 0 ? " below zero" : " of zero");
    }
    if (r_squared < min_fit_r_squared) {
        char text[64];
        std::snprintf(text, sizeof text, "R\u00b2 %.3f below %.1f", r_squared, min_fit_r_squared);
        if (!why.empty()) why += ", ";
        why += text;
    }
    return why;
}

// The least-squares costs of y over the priced columns of x (the others'
// zero), each column scaled to unit size so that counts in the millions
// and leaves in the hundreds condition the system alike; false when
// singular.
bool least_squares(const std::vector<Row>& x, const std::vector<double>& y, const Priced& priced, Row& c) {
    Row scale{};
    for (std::size_t i = 0; i < priced.size(); ++i) {
        scale[i] = 1;
        for (const Row& row : x) scale[i] = std::max(scale[i], std::abs(row[priced[i]]));
    }
    System normal{};
    for (std::size_t r = 0; r < x.size(); ++r) {
        for (std::size_t i = 0; i < priced.size(); ++i) {
            const double xi = x[r][priced[i]] / scale[i];
            for (std::size_t j = 0; j < priced.size(); ++j) normal[i][j] += xi * x[r][priced[j]] / scale[j];
            normal[i][max_costs] += xi * y[r];
        }
    }
    Row solved{};
    if (!solve(normal, priced.size(), solved)) return false;
    c = Row{};
    for (std::size_t i = 0; i < priced.size(); ++i) c[priced[i]] = solved[i] / scale[i];
    return true;
}

// Puts costs c of model into fit's fields.
void set_costs(CostFit& fit, const Row& c) {
    if (fit.model == CostModel::registers) {
        fit.ns_per_move = c[0];
        fit.ns_per_leaf_step = c[1];
        fit.ns_per_scan_step = c[3];
        fit.ns_per_leaf_sorted = c[4];
        fit.ns_per_scanned_value = c[5];
    } else {
        fit.ns_per_comparison = c[0];
        fit.ns_per_shift = c[1];
    }
    fit.ns_per_leaf = c[2];
}

}  // namespace

CostFit fit_costs(const std::vector<SweepPoint>& points, const std::vector<TimeStats>& ns, Statistic statistic) {
    return fit_costs(points, ns, statistic, CostModel::counts, 0, 1);
}

CostFit fit_costs(const std::vector<SweepPoint>& points, const std::vector<TimeStats>& ns, Statistic statistic,
                  CostModel model, long long n, int lanes, long long leaf_values) {
    CostFit fit;
    fit.model = model;
    fit.n = n;
    fit.lanes = std::max(lanes, 1);
    fit.leaf_values = leaf_values > 0 ? leaf_values : leaf_registers * fit.lanes;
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
    std::vector<Row> x;
    std::vector<double> y;
    for (std::size_t g = 0; g < first.size(); ++g) {
        x.push_back(counts_row(points[first[g]], fit));
        y.push_back(time_stats(values[g]).median);
    }
    const Priced priced = priced_costs(model, x);
    fit.costs = priced.size();
    fit.scan_priced = std::find(priced.begin(), priced.end(), 3) != priced.end();
    fit.leaf_sorted_priced = std::find(priced.begin(), priced.end(), 4) != priced.end();
    fit.scanned_value_priced = std::find(priced.begin(), priced.end(), 5) != priced.end();
    if (fit.groups < fit.costs + 1) {
        fit.status = CostFit::Status::too_few_groups;
        return fit;
    }
    if (const std::string constant = constant_column(x, priced, model); !constant.empty()) {
        fit.status = CostFit::Status::singular;
        fit.reason = constant;
        return fit;
    }
    Row c{};
    if (!least_squares(x, y, priced, c)) {
        fit.status = CostFit::Status::singular;
        fit.reason = "the groups' counts cannot tell the costs apart";
        return fit;
    }
    set_costs(fit, c);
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
    fit.reason = not_physical(c, priced, fit.r_squared, model);
    fit.status = fit.reason.empty() ? CostFit::Status::fitted : CostFit::Status::not_physical;
    return fit;
}

}  // namespace setsort
