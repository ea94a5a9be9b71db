#include "Func.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <ostream>

namespace {

// Insertion-sorts a[p..r] by shifting: each key moves left past every
// larger element, one shift counted per element it passes. Equal elements
// never pass each other. Returns the number of shifts.
std::int64_t insertion_sort_range(int* a, int p, int r) {
    std::int64_t shifts = 0;
    for (int j = p + 1; j <= r; ++j) {
        const int key = a[j];
        int i = j - 1;
        while (i >= p && a[i] > key) {
            a[i + 1] = a[i];
            --i;
        }
        a[i + 1] = key;
        shifts += j - 1 - i;
    }
    return shifts;
}

// Merges a[p..q] and a[q+1..r] through scratch, which holds at least
// q - p + 1 ints. Only the left run is copied out; the right run is read in
// place, which is safe because the write position never passes it. Returns
// the comparisons: one per element placed while both runs held elements.
std::int64_t merge_with_scratch(int* a, int p, int q, int r, int* scratch) {
    const int n1 = q - p + 1;
    if (a[q] < a[q + 1]) {
        return n1;  // Already in order: every left element wins one comparison.
    }
    std::copy(a + p, a + q + 1, scratch);
    const int* left = scratch;
    const int* const left_end = scratch + n1;
    const int* right = a + q + 1;
    const int* const right_end = a + r + 1;
    int* out = a + p;
    while (left != left_end && right != right_end) {
        const int l = *left;
        const int rv = *right;
        const bool take_left = l < rv;
        *out++ = take_left ? l : rv;
        left += take_left;
        right += !take_left;
    }
    const std::int64_t compared = (left - scratch) + (right - (a + q + 1));
    std::copy(left, left_end, out);  // The right run's rest is already in place.
    return compared;
}

struct Counts {
    std::int64_t merge = 0;
    std::int64_t shifts = 0;
};

// The recursive body of insertion_sort; assumes r - p + 1 >= 0.
void hybrid_sort(int* a, int p, int r, int k, int* scratch, Counts& counts) {
    const int length = r - p + 1;
    if (length <= k || length < 2) {
        counts.shifts += insertion_sort_range(a, p, r);
        return;
    }
    const int q = p + (r - p) / 2;  // (p + r) / 2 without overflow.
    hybrid_sort(a, p, q, k, scratch, counts);
    hybrid_sort(a, q + 1, r, k, scratch, counts);
    counts.merge += merge_with_scratch(a, p, q, r, scratch);
}

// Appends the decimal form of v to out.
void append_int(std::string& out, std::int64_t v) {
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, res.ptr);
}

// Writes all of data to fd, going on after short writes. False on error.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

void insertion_sort(int* array, int p, int r, int k, std::int64_t& m_cmp,
                    std::int64_t& i_cmp) {
    const int length = r - p + 1;
    if (length < 1) return;
    auto scratch = std::make_unique_for_overwrite<int[]>(static_cast<std::size_t>(length) / 2 + 1);
    Counts counts;
    hybrid_sort(array, p, r, k, scratch.get(), counts);
    m_cmp += counts.merge;
    i_cmp += counts.shifts;
}

void merge(int* array, int p, int q, int r, std::int64_t& m_cmp) {
    auto scratch = std::make_unique_for_overwrite<int[]>(static_cast<std::size_t>(q - p + 1));
    m_cmp += merge_with_scratch(array, p, q, r, scratch.get());
}

std::string format_record(const int* array, int size, int k, std::int64_t m_cmp,
                          std::int64_t i_cmp, int num_set) {
    // Widest value "-2147483648 " is 12 bytes; the fixed text is under 100.
    constexpr std::size_t max_value_bytes = 12;
    constexpr std::size_t fixed_bytes = 160;
    std::string out;
    out.reserve(fixed_bytes + max_value_bytes * static_cast<std::size_t>(std::max(size, 0)));
    out += "Set [";
    append_int(out, num_set);
    out += "]\n  Merge sort comparisons:  ";
    append_int(out, m_cmp);
    out += "\n  Insertion sort comparisons:  ";
    append_int(out, i_cmp);
    out += "\n\n  k:  ";
    append_int(out, k);
    out += "\n  n:  ";
    for (int i = 0; i < size; ++i) {
        append_int(out, array[i]);
        out += ' ';
    }
    out += "\n\n";
    return out;
}

bool save(const int* array, int size, const char* save_file, int k, std::int64_t m_cmp,
          std::int64_t i_cmp, int num_set, std::ostream& console) {
    console << " -Saving set [" << num_set << "]\n";
    const std::string record = format_record(array, size, k, m_cmp, i_cmp, num_set);
    const int fd = ::open(save_file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = write_all(fd, record.data(), record.size());
    const int saved_errno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written) errno = saved_errno;
    return written && closed;
}
