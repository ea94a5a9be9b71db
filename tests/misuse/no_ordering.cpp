// A record without operator<, sorted without a comparator: refused in a sentence.
#include <setsort/hybrid_sort.h>

struct Order {
    long long ts;
    unsigned customer;
};

void sort_orders(std::vector<Order>& orders) { (void)setsort::hybrid_sort(orders, 16); }
