/*
 * Decides which ks a sweep visits and fills in the settings it runs by. ks_in_ranges counts the ks
 * of ranges without listing them and refuse_k_count turns too high a count into a refusal, so both
 * can run before choose_ks builds a list. The ChosenKs that choose_ks returns then goes to
 * sweep_settings, which merges it with the request into one SweepSettings.
 */
#include "setsort/analysis/SweepRequest.h"

#include <algorithm>

#include "setsort/analysis/Counts.h"
#include "setsort/analysis/Limits.h"
#include "setsort/base/Threads.h"

namespace setsort {

long long ks_in_ranges(const std::vector<KRange>& ranges, long long most) {
    long long count = 0;
    for (const KRange& r : ranges) {
        if (r.factor > 1) {
            // Stops at most + 1, which is enough to show that the limit is passed.
            for (long long k = r.from; k <= r.to && count <= most; k = r.next(k)) ++count;
        } else {
            // From 1 to 10 by 3 gives 9 / 3 + 1 = 4: the ks 1, 4, 7 and 10.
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
    ChosenKs chosen;
    if (choice.own) {
        chosen.ks = {own_k};
    } else if (choice.walks()) {
        chosen.ks = every_group_k(n);
        chosen.walk = true;
    } else {
        RangeKs ranged = ks_of_ranges(choice.ranges, n);
        chosen.ks = std::move(ranged.ks);
        chosen.capped = ranged.capped;
    }
    if (choice.reference && !choice.own) {
        const int k = static_cast<int>(std::clamp<long long>(*choice.reference, 1, std::max<long long>(n, 1)));
        chosen.reference = k;
        // A walk's ks are every group's smallest: the reference's group is among them.
        if (!chosen.walk && !std::binary_search(chosen.ks.begin(), chosen.ks.end(), k)) {
            // Inserted in its place, as the ks must stay ascending and distinct: 7 into 4, 8 gives
            // 4, 7, 8.
            chosen.ks.insert(std::lower_bound(chosen.ks.begin(), chosen.ks.end(), k), k);
        }
    }
    return chosen;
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
    settings.reference_k = ks.reference;
    return settings;
}

}  // namespace setsort
