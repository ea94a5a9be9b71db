// A comparator that takes the wrong type: refused in a sentence.
#include <setsort/hybrid_sort.h>

#include <string>

struct Order {
    long long ts;
    unsigned customer;
};

void sort_orders(std::vector<Order>& orders) {
    (void)setsort::hybrid_sort(orders, 16, [](const std::string& a, const std::string& b) { return a < b; });
}
