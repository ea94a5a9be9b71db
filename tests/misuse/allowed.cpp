// The calls the probes beside this get wrong, made right: this compiles.
#include <setsort/hybrid_sort.h>

#include <functional>

struct Order {
    long long ts;
    unsigned customer;
};

void sort_all(std::vector<Order>& orders, std::vector<int>& values) {
    (void)setsort::hybrid_sort(orders, 16, std::ranges::less{}, &Order::ts);
    (void)setsort::hybrid_sort(values, 3, setsort::Threads{2});
    (void)setsort::hybrid_sort(values, 3, std::ranges::greater{});
    (void)setsort::hybrid_sort(values);
}
