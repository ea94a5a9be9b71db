// The cost fit: the time of a sort as costs per merge comparison, per
// insertion shift and per leaf, fitted by least squares, with its 3 by 3
// solver and what makes a fit singular or not physical.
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

}  // namespace setsort
