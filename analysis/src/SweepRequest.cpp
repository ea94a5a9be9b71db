#include "setsort/analysis/SweepRequest.h"

#include "setsort/analysis/Counts.h"
#include "setsort/analysis/Limits.h"
#include "setsort/base/Threads.h"

namespace setsort {

long long ks_in_ranges(const std::vector<KRange>& ranges, long long most) {
    long long count = 0;
    for (const KRange& r : ranges) {
        if (r.factor > 1) {
            for (long long k = r.from; k <= r.to && count <= most; k = r.next(k)) ++count;
        } else {
            count += (static_cast<long long>(r.to) - r.from) / r.step + 1;
        }
    }
    return count;
}

std::optional<Refusal> refuse_k_count(long long count, const std::string& what) {
    if (count > max_k_values) {
        return Refusal(what + " visits " + std::to_string(count) + " values of k; at most " +
                       std::to_string(max_k_values) + " are allowed");
    }
    return std::nullopt;
}

ChosenKs choose_ks(const KChoice& choice, long long n, int own_k) {
    if (choice.own) return {{own_k}, false, false};
    if (choice.walks()) return {every_group_k(n), false, true};
    RangeKs ranged = ks_of_ranges(choice.ranges, n);
    return {std::move(ranged.ks), ranged.capped, false};
}

SweepSettings sweep_settings(const SweepRequest& request, const ChosenKs& ks) {
    SweepSettings settings;
    settings.ks = ks.ks;
    settings.until_turned = ks.walk;
    settings.repeat = request.repeat;
    settings.trials = request.trials;
    settings.threads = request.threads;
    settings.kernels = request.kernels;
    settings.statistic = request.statistic;
    settings.shuffles = request.shuffles;
    settings.seed = request.seed;
    settings.jobs = request.jobs > 0 ? request.jobs : available_cpus();
    settings.stable = request.stable;
    return settings;
}

}  // namespace setsort
