#pragma once

// One run of ksweep's sweeps: each set swept (or the sizes of a size sweep)
// with its text or CSV written as it ends, then the chart, and the run saved
// and compared with an earlier one.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ksweep/Options.h"
#include "setsort/analysis/Sizes.h"
#include "setsort/analysis/Sweep.h"
#include "setsort/analysis/SweepRequest.h"
#include "setsort/io/ByteSource.h"
#include "setsort/io/OutputFile.h"
#include "setsort/runs/SavedRun.h"
#include "setsort/values.h"

namespace setsort::ksweep_session {

class SweepSession {
public:
    SweepSession(const CommandOptions& options, std::ostream& out, std::ostream& err, bool show_progress)
        : options_(options), out_(out), err_(err), show_progress_(show_progress) {}

    // Sweeps one set and writes its warnings and its table or CSV rows: the
    // values, or (typed set) the values of another type whose ranks values
    // holds, on the generic sort.
    void sweep_one_set(int number, const std::vector<int>& values, int own_k, const TypedValues* typed);

    // Sweeps the sizes of --sizes, writing each row as its size ends.
    void sweep_each_size();

    // The chart of what was swept.
    std::string chart() const;

    // After the sweeps: the run saved with --json (into json, or on out for
    // "-") and compared with old, which --compare named. args is the
    // command line, hashed the input that was read, when it was. Returns
    // the exit status.
    int save_and_compare(const std::vector<std::string>& args, HashingSource* hashed, OutputFile* json,
                         const SavedRun* old);

private:
    // The ks of a set of n values whose own k is own_k, with the note, once
    // per run, that a range past n stops at n.
    ChosenKs ks_of(long long n, int own_k);
    // The sweep's settings for ks; a progress line, when shown, names the
    // set as label() says and adds later_ns() to the time left.
    SweepSettings settings(const ChosenKs& ks, std::function<std::string()> label,
                           std::function<double()> later_ns);
    void clear_progress();
    // The run as it is saved: where it was made (origin, with the machine's
    // state when the run began and now), its settings, sweeps and rows.
    SavedRun saved(RunOrigin origin) const;

    const CommandOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    bool show_progress_;
    bool capped_noted_ = false;
    MachineState started_ = machine_state();  // Before the first sample.
    std::vector<SetSweep> sweeps_;
    std::vector<SizePoint> size_points_;
    std::string values_sha256_;  // Of --values's values, once swept.
    std::string value_type_;
};

}  // namespace setsort::ksweep_session
