#include "SavedRuns.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "setsort/cli/CommandLine.h"

namespace setsort::ksweep_runs {

ReadResult HashingSource::read(char* buf, std::size_t cap) {
    const ReadResult r = inner_.read(buf, cap);
    if (r.error == 0) {
        hash_.update(buf, r.bytes);
        bytes_ += static_cast<std::int64_t>(r.bytes);
    }
    return r;
}

int HashingSource::seek(std::int64_t) { return ESPIPE; }

HashingSource::Digest HashingSource::finish() {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ReadResult r = read(buffer.data(), buffer.size());
        if (r.error != 0) return {"", 0, r.error};
        if (r.bytes == 0) break;
    }
    return {hash_.hex(), bytes_, 0};
}

Provenance provenance_of(const SweepOptions& options, const std::vector<std::string>& args) {
    Provenance p = this_machine();
    p.program = "ksweep";
    p.command.push_back("ksweep");
    p.command.insert(p.command.end(), args.begin(), args.end());
    for (const Kernel kernel : options.kernels) p.kernels.emplace_back(kernel_name(kernel));
    p.threads = options.threads;
    p.seed = options.seed;
    if (options.shape || options.sizes) {
        p.data.kind = DataSource::Kind::generated;
        p.data.shape = options.shape ? *options.shape : Shape::random;
        p.data.n = options.sizes ? 0 : options.generated_n;
        p.data.params = options.shape_params;
        p.data.seed = options.seed;
    } else {
        p.data.kind = DataSource::Kind::file;
        p.data.file = options.values_file.empty() ? options.file : options.values_file;
        p.data.sets = options.values_file.empty();
    }
    return p;
}

SweepAdvice saved_advice(const SweepOptions& options) {
    return {"widen --k", options.statistic == Statistic::min ? "" : "rank by --statistic min",
            options.repeat > default_repeat ? "" : "take more samples (--repeat)", "pin to a core (taskset -c 1)"};
}

bool holds_a_saved_run(const std::string& path) {
    std::ifstream in(path);
    char c = 0;
    while (in.get(c)) {
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c == '{';
    }
    return false;
}

bool load_run(const std::string& path, SavedRun& run, std::ostream& err) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err << "ksweep: cannot open " << path << ": " << std::strerror(errno) << '\n';
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        run = run_from_json(text.str());
    } catch (const std::invalid_argument& e) {
        err << "ksweep: " << path << " is no saved run: " << e.what() << '\n';
        return false;
    }
    return true;
}

int compare(const SavedRun& old, const SavedRun& now, bool anyway, std::ostream& out, std::ostream& err) {
    const RunComparison c = compare_runs(old, now, anyway);
    if (c.refusal) {
        err << "ksweep: cannot compare: " << c.refusal->why
            << (c.refusal->why.find("other") != std::string::npos ? "; --compare-anyway compares them all the same" : "")
            << '\n';
        return command_line::exit_failed;
    }
    out << "Compared with the run of " << old.provenance.date << " on " << old.provenance.host << " ("
        << old.provenance.cpu << "):\n";
    for (const KernelChange& change : c.changes) {
        out << (old.sweeps.size() > 1 ? "set " + std::to_string(change.set) + ", " : "") << change.text << '\n';
    }
    return command_line::exit_ok;
}

}  // namespace setsort::ksweep_runs
