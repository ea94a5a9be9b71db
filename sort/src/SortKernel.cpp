// The kernels' registry: which kernel this CPU runs and by what name, each
// kernel's steps, and the merge steps that every kernel shares (a copy where
// the runs are already in order, the counted split of a merge).
#include "setsort/sort/SortKernel.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "KernelParts.h"
#include "setsort/split_tree.h"

namespace setsort {

namespace sort_kernel {
namespace {

using detail::copy_ints;

}  // namespace

const KernelTable& kernel_table(Kernel kernel) {
    if (kernel == Kernel::avx512 && kernel_supported(kernel)) return detail::avx512_table;
    if (kernel == Kernel::avx2 && kernel_supported(kernel)) return detail::avx2_table;
    return kernel == Kernel::literal ? detail::literal_table : detail::plain_table;
}

const KernelTable& emulated_wide_table() { return detail::emulated16_table; }

namespace {

// Places the runs src[p..q] and src[q+1..r] in dst[p..r] by a copy when
// they are in order already or wholly reversed; false when they need a
// merge.
bool place_without_merging(const int* src, int* dst, int p, int q, int r) {
    if (src[q] <= src[q + 1]) {
        copy_ints(dst + p, src + p, r - p + 1);
        return true;
    }
    if (src[r] < src[p]) {
        copy_ints(dst + p, src + q + 1, r - q);
        copy_ints(dst + p + (r - q), src + p, q - p + 1);
        return true;
    }
    return false;
}

}  // namespace

void place_runs(const KernelTable& steps, const int* src, int* dst, int p, int q, int r) {
    if (!place_without_merging(src, dst, p, q, r)) steps.merge(src + p, q - p + 1, src + q + 1, r - q, dst + p);
}

std::int64_t merge_step(const KernelTable& steps, const int* src, int* dst, int p, int q, int r) {
    const std::int64_t compared = merge_comparisons(src + p, q - p + 1, src + q + 1, r - q);
    place_runs(steps, src, dst, p, q, r);
    return compared;
}

void place_runs_two(const KernelTable& steps, const RunPlacement& first, const RunPlacement& second) {
    const auto needs_merge = [](const RunPlacement& x) {
        return !place_without_merging(x.src, x.dst, x.split.p, x.split.q, x.split.r);
    };
    const auto runs_of = [](const RunPlacement& x) {
        const Split s = x.split;
        return MergeRuns{x.src + s.p, s.q - s.p + 1, x.src + s.q + 1, s.r - s.q, x.dst + s.p};
    };
    const bool merge_first = needs_merge(first);
    const bool merge_second = needs_merge(second);
    if (merge_first && merge_second && steps.merge_two != nullptr) {
        steps.merge_two(runs_of(first), runs_of(second));
        return;
    }
    for (const auto& [merge, placement] : {std::pair{merge_first, first}, std::pair{merge_second, second}}) {
        if (!merge) continue;
        const MergeRuns runs = runs_of(placement);
        steps.merge(runs.left, runs.n1, runs.right, runs.n2, runs.out);
    }
}

int split_point(const int* left, int n1, const int* right, int n2, int at) {
    int low = std::max(0, at - n2);
    int high = std::min(at, n1);
    // Each step keeps one side with a select, not a branch: the side is the
    // values' to choose, and a branch would guess it wrong half the time.
    while (low < high) {
        const int i = low + (high - low) / 2;  // Left values taken; at - i right ones.
        const bool more_from_left = left[i] <= right[at - i - 1];
        low = more_from_left ? i + 1 : low;
        high = more_from_left ? high : i;
    }
    return low;
}

void merge_path_bounds(const int* left, int n1, const int* right, int n2, int parts, int* bounds) {
    const int total = n1 + n2;
    bounds[0] = 0;
    for (int part = 1; part <= parts; ++part) {
        const int prev = bounds[part - 1];
        const int at = piece_begin(total, parts, part);
        const int step = at - piece_begin(total, parts, part - 1);
        const int low = std::max(prev, at - n2);
        const int high = std::min({prev + step, at, n1});
        bounds[part] = std::clamp(split_point(left, n1, right, n2, at), low, high);
    }
}

std::int64_t merge_comparisons(const int* left, int n1, const int* right, int n2, bool stable) {
    // The left run's element goes first when it is below the right's, or,
    // stable, when it is not above it.
    if (stable) return split_tree::merge_comparisons(left, left + n1, right, right + n2, std::less_equal<>());
    return split_tree::merge_comparisons(left, left + n1, right, right + n2, std::less<>());
}

}  // namespace sort_kernel

bool kernel_supported(Kernel kernel) {
    // Asked once: the CPU does not change.
    static const bool avx512 = sort_kernel::detail::cpu_has_avx512();
    static const bool avx2 = sort_kernel::detail::cpu_has_avx2();
    switch (kernel) {
        case Kernel::avx512: return avx512;
        case Kernel::avx2: return avx2;
        case Kernel::plain:
        case Kernel::literal: return true;
    }
    return false;
}

const char* kernel_name(Kernel kernel) {
    switch (kernel) {
        case Kernel::avx512: return "avx512";
        case Kernel::avx2: return "avx2";
        case Kernel::plain: return "plain";
        case Kernel::literal: return "literal";
    }
    return "unknown";
}

std::optional<Kernel> kernel_named(std::string_view name) {
    for (const Kernel kernel : sort_kernel::all_kernels) {
        if (name == kernel_name(kernel)) return kernel;
    }
    return std::nullopt;
}

std::vector<Kernel> supported_kernels() {
    std::vector<Kernel> kernels;
    for (const Kernel kernel : sort_kernel::all_kernels) {
        if (kernel_supported(kernel)) kernels.push_back(kernel);
    }
    return kernels;
}

std::string supported_kernel_names() {
    std::string names;
    for (const Kernel kernel : supported_kernels()) {
        if (!names.empty()) names += ", ";
        names += kernel_name(kernel);
    }
    return names;
}

KernelChoice choose_kernel(const char* setting) {
    if (setting == nullptr) return {fastest_kernel(), ""};
    const std::optional<Kernel> named = kernel_named(setting);
    if (named && kernel_supported(*named)) return {*named, ""};
    return {fastest_kernel(), "names no sort kernel this CPU runs (" + supported_kernel_names() + "); using " +
                                  kernel_name(fastest_kernel())};
}

Kernel fastest_kernel() {
    for (const Kernel kernel : sort_kernel::all_kernels) {
        if (kernel_supported(kernel)) return kernel;
    }
    return Kernel::plain;
}

}  // namespace setsort
