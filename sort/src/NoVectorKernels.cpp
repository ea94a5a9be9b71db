// The vector kernels where there is no x86-64: never supported, so their
// steps are never run (Avx2Kernel.cpp and Avx512Kernel.cpp compile to
// nothing there).
#include "KernelParts.h"

#if !defined(__x86_64__)

namespace setsort::sort_kernel::detail {

const KernelTable avx2_table{Kernel::avx2, nullptr, nullptr, nullptr, nullptr};
const KernelTable avx512_table{Kernel::avx512, nullptr, nullptr, nullptr, nullptr};
bool cpu_has_avx2() { return false; }
bool cpu_has_avx512() { return false; }

}  // namespace setsort::sort_kernel::detail

#endif
