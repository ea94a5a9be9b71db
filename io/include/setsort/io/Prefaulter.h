#pragma once

// A thread that backs fresh memory ahead of its writer, and the pool of
// buffers that asks it to.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "setsort/base/BigBuffer.h"
#include "setsort/base/Threads.h"

namespace setsort {

// A thread of its own that faults memory in ahead of the thread that will
// write it: backing a fresh page (clearing it, and on a virtual machine the
// host's own fault) is the larger part of the time a long set's list and
// array take to fill, and here it runs beside the parsing instead of inside
// it. It only asks the kernel to back the pages (MADV_POPULATE_WRITE) and
// never reads or writes them, so the writer needs no synchronisation with
// it; where the kernel lacks the call, nothing is done. The thread starts
// with the first request, so that a run of small sets stays on one thread.
// Not copyable: it owns the thread.
class Prefaulter {
public:
    // Its thread starts as policy allows.
    explicit Prefaulter(ThreadPolicy policy = {}) : policy_(std::move(policy)) {}
    // Stops the thread; what was asked and not yet done is dropped.
    ~Prefaulter();
    Prefaulter(const Prefaulter&) = delete;
    Prefaulter& operator=(const Prefaulter&) = delete;

    // Asks for the bytes at data (page-aligned) to be faulted in, after
    // what was asked before; returns at once. Where no thread can start,
    // nothing is done. Called from one thread.
    void populate(void* data, std::size_t bytes);
    // True once a thread was started (false before the first request, and
    // when none could start).
    bool running() const { return thread_.joinable(); }

private:
    void run(const std::stop_token& stop);

    struct Range {
        void* data;
        std::size_t bytes;
    };
    ThreadPolicy policy_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Range> asked_;
    bool started_ = false;  // The thread was tried.
    std::jthread thread_;   // Last: it stops before the rest goes.
};

// A BlockPool whose buffers' pages are backed ahead of their writers by a
// Prefaulter, when made with prefault set: the lists that fill its blocks
// tell it each chunk (a huge page) they begin, and it asks for the chunks up
// to prefault_ahead_chunks past it. Without prefault it is a plain BlockPool.
class PrefaultingPool final : public BlockPool {
public:
    // Chunks asked for ahead of the one being filled. Two keep the
    // prefaulting thread, which backs a chunk many times faster than the
    // parser fills one, ahead of it, and leave at most three chunks (6 MiB)
    // backed beyond a list's last node. Measured in bench/README.md,
    // "Prefaulting".
    static constexpr std::size_t prefault_ahead_chunks = 2;

    explicit PrefaultingPool(bool prefault, ThreadPolicy policy = {});

    // True when the pool prefaults.
    bool prefaults() const { return prefaulter_ != nullptr; }
    // Asks for bytes of buffer from offset from on to be faulted in ahead
    // of their first write, when the pool prefaults and the buffer is
    // mapped; clipped to the buffer.
    void prefault(const RawBuffer& buffer, std::size_t from, std::size_t bytes);
    // The prefaulter, when the pool prefaults (tests look at whether its
    // thread runs).
    const Prefaulter* prefaulter() const { return prefaulter_.get(); }

    std::size_t fill_chunk_bytes() const override { return prefaults() ? RawBuffer::huge_page_bytes : 0; }
    void filling(const RawBuffer& buffer, std::size_t chunk) override;

private:
    // Destroyed before the kept buffers of the base: its thread stops first.
    std::unique_ptr<Prefaulter> prefaulter_;
};

}  // namespace setsort
