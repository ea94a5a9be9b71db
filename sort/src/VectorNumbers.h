#pragma once

// The numbers of the vector kernel on each instruction set, side by side
// (VectorKernel.h says what each controls): the traits of each ISA file
// take theirs, and the AVX-512 kernel's emulation in plain C++ takes
// AVX-512's.

namespace setsort::sort_kernel::detail {

// AVX2's numbers: registers of eight ints, sixteen of them.
struct Avx2Numbers {
    static constexpr int lanes = 8;
    // Two registers merged a step: a network of sixteen and sixteen does
    // 2.9 vector operations per value placed, of eight and eight 3.5
    // (bench/README.md, "The vector kernel").
    static constexpr int unit_registers = 2;
    // Two chains: four spill the sixteen registers there are
    // (bench/README.md, "The vector kernel").
    static constexpr int merge_chains = 2;
    // Below 128 values a piece, finding it costs more than running it
    // beside another (bench/README.md, "The vector kernel").
    static constexpr int min_chain_values = 128;
    // A stretch this long from one run, before the other run's next value,
    // makes the merge gallop; while galloping, stretches shorter than it
    // send it back to merging registers (bench/README.md, "The vector
    // kernel").
    static constexpr int gallop_stretch = 128;
    // Leaves of up to 64 values are kept in eight registers, half of the
    // sixteen there are.
    static constexpr int leaf_registers = 8;
};

// AVX-512's numbers: registers of sixteen ints, thirty-two of them.
struct Avx512Numbers {
    static constexpr int lanes = 16;
    // One register merged a step, in four chains: of one, two and four
    // chains of one register, four were the fastest on an AVX-512 CPU, and
    // eight spilled the 32 registers there are (bench/README.md, "The
    // vector kernel").
    static constexpr int unit_registers = 1;
    static constexpr int merge_chains = 4;
    // The shortest piece given a chain, and the stretch that makes the
    // merge gallop, as measured on AVX2 (bench/README.md, "The vector
    // kernel").
    static constexpr int min_chain_values = 128;
    static constexpr int gallop_stretch = 128;
    // Leaves of up to 128 values are kept in eight registers (of the 32
    // there are), so that k up to 128 sorts its leaves in registers rather
    // than by scans: k 128 took 4.3 times k 64's time at 10^5 random ints
    // with four, past 64 values a leaf (bench/README.md, "The vector
    // kernel").
    static constexpr int leaf_registers = 8;
};

}  // namespace setsort::sort_kernel::detail
