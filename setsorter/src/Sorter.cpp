#include "setsorter/Sorter.h"

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "setsort/cli/CommandLine.h"
#include "setsort/formats/Report.h"
#include "setsort/formats/ReportWriter.h"
#include "setsort/formats/SetReader.h"
#include "setsort/io/Prefaulter.h"
#include "setsort/base/BigBuffer.h"
#include "setsort/sort/Func.h"

namespace setsort {

namespace {

const command_line::Program program{
    "setsorter",
    "usage: setsorter [OPTIONS] [INPUT [REPORT]]\n"
    "Reads the sets of INPUT (default test_file.txt), sorts each with the hybrid\n"
    "merge sort, prints a notice per set and appends a record per set (merge\n"
    "comparisons, insertion shifts, k and the sorted values) to REPORT (default\n"
    "output_file.txt).\n"
    "A set file holds sets one after another: a threshold k, then integer values\n"
    "separated by spaces or tabs over one or more lines, ended by an empty line.\n"
    "\n"
    "  --threads N   sort each set on N threads (default: every core)\n"
    "  -h, --help    show this text\n"
    "  --version     show the version\n"
    "\n"
    "Exit status: 0 done, 1 a set could not be read or a record or the console\n"
    "not written, 2 a usage error, 255 INPUT cannot be opened.\n"
    "Environment: SETSORT_SORT_PATH (avx512, avx2, plain or literal) forces\n"
    "a sort kernel.\n"
    "The manual page setsorter(1) gives the set file, the report and its guarantees.\n"};

constexpr int threads_option = 256;
constexpr command_line::Option options_taken[] = {{"threads", true, threads_option}};


// Why INPUT and REPORT cannot be used together, before any set is read:
// the report is the input itself (then exit_usage), or cannot be appended
// to (command_line::exit_failed). command_line::exit_ok when they can.
int check_files(const FdSource& input, const SorterOptions& options, std::ostream& err) {
    struct stat in {};
    struct stat rep {};
    if (::fstat(input.fd(), &in) == 0 && ::stat(options.report.c_str(), &rep) == 0 &&
        FileId::of(in) == FileId::of(rep) && S_ISREG(rep.st_mode)) {
        err << "setsorter: " << options.input << " and " << options.report
            << " are the same file: the records would be appended to the sets being read\n";
        return command_line::exit_usage;
    }
    if (const int error = AppendFile::check_appendable(options.report); error != 0) {
        err << "setsorter: cannot write " << options.report << ": " << append_failure_text(errno_code(error)) << '\n';
        return command_line::exit_failed;
    }
    return command_line::exit_ok;
}

// A source that calls before_read before each read of the source it wraps:
// a read may wait on the input (a pipe, a terminal), and the records held
// for the report must not wait with it.
class BeforeRead final : public ByteSource {
public:
    BeforeRead(ByteSource& source, std::function<void()> before_read)
        : source_(source), before_read_(std::move(before_read)) {}
    ReadResult read(char* buf, std::size_t cap) override {
        before_read_();
        return source_.read(buf, cap);
    }
    int seek(std::int64_t pos) override { return source_.seek(pos); }
    std::optional<std::int64_t> size() override { return source_.size(); }
    // A read at an offset (a parse ahead's, on its own thread) waits on
    // nothing: the source is a file.
    ReadResult read_at(char* buf, std::size_t cap, std::int64_t pos) override {
        return source_.read_at(buf, cap, pos);
    }

private:
    ByteSource& source_;
    std::function<void()> before_read_;
};

// An unbuffered stream buffer that calls before_write before it passes
// bytes on to target: a warning about a set comes after the notices of the
// sets before it.
class BeforeWrite final : public std::streambuf {
public:
    BeforeWrite(std::streambuf* target, std::function<void()> before_write)
        : target_(target), before_write_(std::move(before_write)) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        before_write_();
        return target_->sputc(traits_type::to_char_type(c));
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        before_write_();
        return target_->sputn(s, n);
    }
    int sync() override { return target_->pubsync(); }

private:
    std::streambuf* target_;
    std::function<void()> before_write_;
};

// Sorts one set and saves its record. The array and the scratch buffer come
// from pool, which gets the list's blocks back once the values are copied
// out, so that a long set's scratch buffer is memory its list has already
// touched.
void sort_and_save(std::unique_ptr<Dll> list, int k, int num_set, const SorterOptions& options,
                   PrefaultingPool& pool, ReportWriter& writer) {
    const int n = list->num_nodes;
    const std::size_t bytes = sizeof(int) * static_cast<std::size_t>(n);
    RawBuffer array = pool.take(bytes);
    if (pool.prefaults()) {
        // The prefaulting thread backs the array from its start while this
        // one fills it from its end: they meet without faulting one page twice.
        pool.prefault(array, 0, bytes);
        list->copy_values_from_tail(static_cast<int*>(array.data()));
    } else {
        list->copy_values(static_cast<int*>(array.data()));
    }
    list.reset();  // The values now live in the array; the nodes' blocks go back to the pool.
    RawBuffer scratch = pool.take(bytes);
    pool.prefault(scratch, 0, bytes);
    int* const values = static_cast<int*>(array.data());
    const SortCounts counts =
        sort_counted(values, n, k, SortRun{options.kernel, options.threads, nullptr, static_cast<int*>(scratch.data())});
    pool.give(std::move(scratch));
    writer.save(values, n, k, counts, num_set);
    pool.give(std::move(array));
}

// The options of a command line that runs, or a usage error.
command_line::Parsed read_options(const command_line::Parsed& parsed, SorterOptions& options) {
    for (const command_line::ParsedOption& o : parsed.options) {
        const std::optional<long long> threads = command_line::parse_whole(o.value);
        if (!threads || *threads < 1 || *threads > command_line::max_threads) {
            return command_line::usage_error("--threads takes a number from 1 to " +
                                              std::to_string(command_line::max_threads) + ", not '" + o.value + "'");
        }
        options.threads.threads = static_cast<int>(*threads);
    }
    if (parsed.operands.size() > 2) {
        return command_line::usage_error("unexpected operand '" + parsed.operands[2] + "'");
    }
    if (!parsed.operands.empty()) options.input = parsed.operands[0];
    if (parsed.operands.size() > 1) options.report = parsed.operands[1];
    return parsed;
}

}  // namespace

int setsorter_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    SorterOptions options;
    command_line::Parsed parsed = command_line::parse(program, options_taken, args);
    if (parsed.action == command_line::Parsed::Action::run) parsed = read_options(parsed, options);
    if (parsed.action != command_line::Parsed::Action::run) {
        return command_line::finish(program, parsed, out, err);
    }
    options.kernel = command_line::kernel_from_environment(program, err);
    return run_setsorter(options, out, err);
}

int run_setsorter(const SorterOptions& options, std::ostream& out, std::ostream& err,
                  const ReportOptions& report_options) {
    out << command_line::banner;
    const Opened<FdSource> opened = FdSource::open(options.input);
    const std::unique_ptr<FdSource>& input = opened.file;
    if (!input) {
        out << "File not found.\n\n" << std::flush;
        err << "setsorter: cannot open " << options.input << ": " << std::strerror(opened.error) << '\n';
        return exit_input_missing;
    }
    if (const int status = check_files(*input, options, err); status != command_line::exit_ok) {
        out << std::flush;
        return status;
    }
    SorterOptions run = options;
    if (struct stat in {}; ::fstat(input->fd(), &in) == 0 && S_ISREG(in.st_mode)) {
        run.input_file = FileId::of(in);
    }
    out << "Reading in from file:  " << options.input << "\n"
        << "Saving to file:  " << options.report << "\n\n";
    const int status = sort_sets(*input, run, out, err, report_options);
    out << "\n";
    return command_line::flush_output(program, out, err, status);
}

int sort_sets(ByteSource& input, const SorterOptions& options, std::ostream& out, std::ostream& err,
              const ReportOptions& report_options) {
    int status = command_line::exit_ok;
    // A run on more than one thread backs its fresh memory on a thread of
    // its own; a run on one stays on one. The pool comes before the reader
    // and the report, so that it outlives their buffers.
    PrefaultingPool pool(threads_to_use(options.threads) > 1, options.threads);
    ReportOptions with_input = report_options;
    with_input.forbidden = options.input_file;
    ReportFile report(options.report, with_input);
    ReportWriter writer(report, "setsorter", options.threads, out, err);
    const auto flush = [&writer] { writer.flush(); };
    BeforeRead source(input, flush);
    BeforeWrite warnings_buffer(err.rdbuf(), flush);
    std::ostream warnings(&warnings_buffer);
    SetReader reader(source, options.input, warnings, {.pool = &pool, .threads = options.threads});
    int num_set = 0;
    int k = 0;
    std::unique_ptr<Dll> list;
    bool reading = true;
    try {
        for (;;) {
            reading = true;
            const SetReader::Result result = reader.next(k, list);
            if (writer.out_of_memory_at() != 0) break;
            if (result == SetReader::Result::end) {
                writer.flush();
                if (num_set == 0) err << "setsorter: " << options.input << " holds no set\n";
                break;
            }
            if (result == SetReader::Result::error) {
                writer.flush();
                err << reader.error();
                status = command_line::exit_failed;
                break;
            }
            reading = false;
            sort_and_save(std::move(list), k, ++num_set, options, pool, writer);
            if (writer.out_of_memory_at() != 0) break;
        }
    } catch (const std::bad_alloc&) {
        const int values_so_far = list ? list->num_nodes : 0;
        list.reset();
        writer.flush();
        if (reading) {
            err << "setsorter: out of memory reading set " << num_set + 1 << " (" << values_so_far
                << " values so far)\n";
        } else {
            err << "setsorter: out of memory sorting set " << num_set << '\n';
        }
        status = command_line::exit_failed;
    }
    if (const int set = writer.out_of_memory_at(); set != 0) {
        err << "setsorter: out of memory saving set " << set << '\n';
        status = command_line::exit_failed;
    }
    if (writer.failed()) status = command_line::exit_failed;
    if (const int error = report.close(); error != 0) {
        err << "setsorter: cannot write " << options.report << ": " << std::strerror(error) << '\n';
        status = command_line::exit_failed;
    }
    return status;
}

}  // namespace setsort
