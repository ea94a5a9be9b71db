// Writes the fixed inputs of the end-to-end benchmark. Deterministic: the
// same arguments always give the same bytes.
//   gen_sets large SETFILE NUMBERS   one set of 10,000,000 random values
//   gen_sets small SETFILE NUMBERS   100,000 sets of 10 random values
// The values are uniform over the whole int range: most have ten digits,
// and half are negative.
// SETFILE is a set file with ten values a line; NUMBERS holds the same
// values one per line, for sort -n.
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// Threshold written for every generated set: near the sort's fastest k.
constexpr int bench_k = 32;
// Values per line in the set file.
constexpr int values_per_line = 10;

bool write_sets(const char* set_path, const char* numbers_path, long sets, long values_per_set) {
    std::FILE* sets_out = std::fopen(set_path, "w");
    std::FILE* numbers_out = std::fopen(numbers_path, "w");
    if (sets_out == nullptr || numbers_out == nullptr) return false;
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<int> value(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    for (long s = 0; s < sets; ++s) {
        std::fprintf(sets_out, "%d\n", bench_k);
        for (long i = 0; i < values_per_set; ++i) {
            const int v = value(rng);
            const bool line_end = (i + 1) % values_per_line == 0 || i + 1 == values_per_set;
            std::fprintf(sets_out, "%d%c", v, line_end ? '\n' : ' ');
            std::fprintf(numbers_out, "%d\n", v);
        }
        std::fputc('\n', sets_out);
    }
    return std::fclose(sets_out) == 0 && std::fclose(numbers_out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "large") != 0 && std::strcmp(argv[1], "small") != 0)) {
        std::fprintf(stderr, "usage: gen_sets large|small SETFILE NUMBERS\n");
        return 2;
    }
    const bool large = std::strcmp(argv[1], "large") == 0;
    const bool ok = large ? write_sets(argv[2], argv[3], 1, 10000000)
                          : write_sets(argv[2], argv[3], 100000, 10);
    if (!ok) std::perror("gen_sets");
    return ok ? 0 : 1;
}
