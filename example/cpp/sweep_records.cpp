// Which k sorts these records fastest, and how much does it matter? A sweep
// of the generic sort of the records' own type, with the comparator that
// ships, and its answer read field by field.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <random>
#include <vector>

#include <setsort/analysis.h>

struct Order {
    std::int64_t ts;
    std::uint32_t customer;
    double amount;
};

// The comparator the product ships: sweep with it, not another (its type
// changes what the compiler makes of the sort).
struct ByTimeThenCustomer {
    bool operator()(const Order& a, const Order& b) const {
        return a.ts != b.ts ? a.ts < b.ts : a.customer < b.customer;
    }
};

int main() {
    std::mt19937_64 rng(1);
    std::vector<Order> orders(20'000);
    for (Order& o : orders) o = {static_cast<std::int64_t>(rng() % 86'400'000), static_cast<std::uint32_t>(rng() % 500), 1.0};

    setsort::SweepSettings settings;
    for (int k = 1; k <= 64; k += k < 8 ? 1 : 8) settings.ks.push_back(k);
    settings.repeat = 6;
    const setsort::SetSweep sweep = setsort::sweep_values(orders, settings, ByTimeThenCustomer{});

    const setsort::KernelTimes& kt = sweep.kernels.front();
    std::printf("timed: %s, built by %s\n", setsort::timed_name(kt).c_str(), kt.build.c_str());
    std::printf("fastest k: %d (%.3g ms a sort)\n", sweep.points[kt.fastest].k, kt.fastest_ns / 1e6);
    for (const setsort::KSpan& span : setsort::band_groups(sweep.points, kt.as_fast)) {
        std::printf("as fast within the noise: k %lld-%lld\n", span.first, span.last);
    }
    if (const auto against = setsort::k_matters(sweep, kt).merge_sort) {
        std::printf("against merge sort alone: %.2f +- %.2f times as fast\n", against->times, against->half_width);
    }
    std::printf("cost fit: %s\n", setsort::fit_status_name(kt.fit.status));
    std::printf("least work: k %d\n", sweep.points[sweep.least_work].k);
    std::cout << "\n" << setsort::answers_text(sweep, {});
    return kt.fastest_ns > 0 ? 0 : 1;
}
