#pragma once

// ksweep's saved runs: the input hashed as it is read, the provenance of a
// run, its JSON written, and two runs compared.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ksweep/Options.h"
#include "setsort/analysis/SavedRun.h"
#include "setsort/io/ByteSource.h"

namespace setsort::ksweep_runs {

// A source that hashes every byte read through it, and reads on to the end
// when asked, so that the hash is of the whole input. It cannot seek or
// read ahead (as a pipe cannot): every byte passes once, in order.
class HashingSource final : public ByteSource {
public:
    explicit HashingSource(ByteSource& inner) : inner_(inner) {}
    ReadResult read(char* buf, std::size_t cap) override;
    int seek(std::int64_t pos) override;
    std::optional<std::int64_t> size() override { return inner_.size(); }
    // What the whole input was: its SHA-256 and its bytes, or the errno of
    // the read that failed.
    struct Digest {
        std::string sha256;
        std::int64_t bytes = 0;
        int error = 0;
    };
    // Reads what is left and gives the digest of all.
    Digest finish();

private:
    ByteSource& inner_;
    Sha256 hash_;
    std::int64_t bytes_ = 0;
};

// The provenance of this run of ksweep with args, its data as options say
// (a file's size and hash from hashed, when it was read).
Provenance provenance_of(const SweepOptions& options, const std::vector<std::string>& args);

// ksweep's advice in the saved warnings.
SweepAdvice saved_advice(const SweepOptions& options);

// True when the file at path holds a saved run (its first byte but white
// space is '{'): set files and values never do.
bool holds_a_saved_run(const std::string& path);

// Reads the saved run at path; false, after saying why on err.
bool load_run(const std::string& path, SavedRun& run, std::ostream& err);

// Compares old with now on out, a line per set and kernel, or says on err
// why they cannot be compared. Returns the exit status.
int compare(const SavedRun& old, const SavedRun& now, bool anyway, std::ostream& out, std::ostream& err);

}  // namespace setsort::ksweep_runs
