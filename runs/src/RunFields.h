#pragma once

// The fields of a saved run, each named once for its writer and its reader
// alike: a record's fields are listed by one function over a visitor, which
// the writer calls to write each one (RunWriter.cpp) and the reader to read
// and check it (RunReader.cpp). What a field holds and how the reader
// checks it is its rule below. The names of the parts that are written from
// one thing and read into another (a sweep, its points and its kernels) are
// the constants of `names`.
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setsort/analysis/Limits.h"
#include "setsort/analysis/Shapes.h"
#include "setsort/analysis/Sizes.h"
#include "setsort/analysis/Sweep.h"
#include "setsort/runs/Provenance.h"
#include "setsort/runs/SavedRun.h"

namespace setsort::run_fields {

// A string.
struct Text {};
// A string that may be empty, written null then; null or absent reads as empty.
struct TextOrNull {};
// A string left out when empty; absent or null reads as empty.
struct TextIfAny {};
// A list of strings.
struct Texts {};
// A whole number from low to high (not a fraction, nor a number past
// either end, which a narrower type would cut).
struct Whole {
    std::int64_t low;
    std::int64_t high;
};
// A count of the sort's work.
inline constexpr Whole count{0, max_saved_count};
// A k, or a set's number.
inline constexpr Whole positive{1, INT_MAX};
// A number, written null when it is not finite; null reads as NaN.
struct Number {};
// A number from 0 to 100.
struct Percent {};
// The name of a value type ("int32", "float64", ...).
struct TypeName {};
// An unset number, written null; null or absent reads as unset, and a set
// one must be finite and not negative.
struct OptionalNumber {};
// true or false.
struct Flag {};
// An unset flag, written null; null or absent reads as unset.
struct OptionalFlag {};
// Three load averages, or null; absent reads as unset.
struct Loads {};
// One of an enum's names: name(value) writes it, named(text) reads it
// (nullopt for no name of it, refused with `unknown`).
template <class Enum>
struct Named {
    const char* (*name)(Enum);
    std::optional<Enum> (*named)(std::string_view);
    const char* unknown;
};
// A record of its own fields, nested; absent reads as the record's
// default when `optional` (runs saved before it have none).
struct Record {
    bool optional = false;
};
// A list of at most `most` records, each of its own fields; absent reads as
// none.
struct Records {
    std::size_t most;
};
// A value that follows from the rest of the run: written, and drawn again
// from what is read instead of read back.
struct Derived {};

// The names of the data's kinds, as the run writes them.
inline const char* data_kind_name(DataSource::Kind kind) {
    switch (kind) {
        case DataSource::Kind::file: return "file";
        case DataSource::Kind::values: return "values";
        case DataSource::Kind::generated: return "generated";
    }
    return "";
}
inline std::optional<DataSource::Kind> data_kind_named(std::string_view name) {
    for (const DataSource::Kind kind : {DataSource::Kind::file, DataSource::Kind::values, DataSource::Kind::generated}) {
        if (name == data_kind_name(kind)) return kind;
    }
    return std::nullopt;
}
// A file of sets, or of plain values.
inline const char* format_name(bool sets) { return sets ? "sets" : "values"; }
inline std::optional<bool> format_named(std::string_view name) { return name == "sets"; }
inline const char* edge_text(Edge edge) { return edge_name(edge); }
inline std::optional<Edge> edge_named(std::string_view name) {
    return name == "first" ? Edge::first : name == "last" ? Edge::last : Edge::inside;
}
inline const char* kernel_text(Kernel kernel) { return kernel_name(kernel); }
inline const char* statistic_text(Statistic statistic) { return statistic_name(statistic); }
inline const char* shape_text(Shape shape) { return shape_name(shape); }

// The fields of one of the CPU's caches.
template <class C, class Visit>
void fields(C& c, Visit&& v) {
    v("type", c.type, Text{});
    v("level", c.level, Whole{0, 16});
    v("size", c.size, Whole{0, INT64_MAX});
    v("num_sharing", c.num_sharing, Whole{0, INT_MAX});
}

// The fields of the machine's state.
template <class M, class Visit>
    requires std::is_same_v<std::remove_const_t<M>, MachineState>
void fields(M& m, Visit&& v) {
    v("mhz_per_cpu", m.mhz_per_cpu, OptionalNumber{});
    v("max_mhz", m.max_mhz, OptionalNumber{});
    v("governor", m.governor, TextOrNull{});
    v("cpu_scaling_enabled",
      m.governor.empty() ? std::optional<bool>() : std::optional<bool>(m.governor != "performance"), Derived{});
    v("caches", m.caches, Records{64});
    v("load_avg", m.load_avg, Loads{});
    v("load_avg_end", m.load_avg_end, Loads{});
    v("others_load", m.others_load, OptionalNumber{});
    v("cpus_shared", m.cpus_shared, OptionalFlag{});
    v("library_build_type", m.library_build_type, TextOrNull{});
    v("git_commit", m.git_commit, TextOrNull{});
}

// The fields of what a sweep sorted: its kind first, then the kind's own.
template <class D, class Visit>
    requires std::is_same_v<std::remove_const_t<D>, DataSource>
void fields(D& d, Visit&& v) {
    v("kind", d.kind, Named<DataSource::Kind>{data_kind_name, data_kind_named, "the run's data are of an unknown kind"});
    const auto digest = [&] {
        // The values themselves, when the run keeps their digest (runs saved
        // before it was kept do not).
        v("values_sha256", d.values_sha256, TextIfAny{});
        if (d.values_sha256.empty()) return;
        v("value_type", d.value_type, TypeName{});
    };
    switch (d.kind) {
        case DataSource::Kind::file:
            v("file", d.file, Text{});
            v("format", d.sets, Named<bool>{format_name, format_named, ""});
            v("column", d.column, TextIfAny{});
            v("bytes", d.file_bytes, Whole{0, INT64_MAX});
            v("sha256", d.sha256, Text{});
            digest();
            break;
        case DataSource::Kind::values:
            v("values", d.count, Whole{0, INT64_MAX / 4});
            v("sha256", d.sha256, Text{});
            digest();
            break;
        case DataSource::Kind::generated:
            v("shape", d.shape, Named<Shape>{shape_text, shape_named, "the run names an unknown shape"});
            v("n", d.n, Whole{0, max_generated_n});
            v("seed", d.seed, Whole{0, UINT32_MAX});
            v("distinct", d.params.distinct, Whole{1, INT_MAX});
            v("swapped_percent", d.params.swapped_percent, Percent{});
            v("run_length", d.params.run_length, Whole{1, max_generated_n});
            break;
    }
}

// The fields of where a run was made.
template <class P, class Visit>
    requires std::is_same_v<std::remove_const_t<P>, Provenance>
void fields(P& p, Visit&& v) {
    v("program", p.program, Text{});
    v("version", p.version, Text{});
    v("compiler", p.compiler, Text{});
    v("flags", p.flags, Text{});
    v("cpu", p.cpu, Text{});
    v("instruction_sets", p.instruction_sets, Texts{});
    v("kernels", p.kernels, Texts{});
    v("cores", p.cores, Whole{0, UINT32_MAX});
    v("threads", p.threads, Whole{0, INT_MAX});
    v("os", p.os, Text{});
    v("host", p.host, Text{});
    v("date", p.date, Text{});
    v("command", p.command, Texts{});
    v("seed", p.seed, Whole{0, UINT32_MAX});
    v("data", p.data, Record{});
    v("machine", p.machine, Record{true});
}

// The fields of a run's settings, by which its answers are drawn.
template <class R, class Visit>
    requires std::is_same_v<std::remove_const_t<R>, SavedRun>
void settings_fields(R& run, Visit&& v) {
    v("statistic", run.statistic, Named<Statistic>{statistic_text, statistic_named, "the run names an unknown statistic"});
    v("resamples", run.resamples, Whole{1, max_resamples});
    v("repeat", run.repeat, Whole{1, max_repeat});
    v("trials", run.trials, Whole{1, max_repeat});
    v("shuffles", run.shuffles, Whole{0, max_shuffles});
}

// The fields of one row of a size sweep.
template <class S, class Visit>
    requires std::is_same_v<std::remove_const_t<S>, SizePoint>
void fields(S& s, Visit&& v) {
    v("n", s.n, Whole{1, max_generated_n});
    v("kernel", s.kernel, Named<Kernel>{kernel_text, kernel_named, "the run names an unknown kernel"});
    v("least_work_k", s.least_work_k, positive);
    v("least_work_total", s.least_work_total, count);
    v("fastest_k", s.fastest_k, positive);
    v("fastest_ns", s.fastest_ns, Number{});
    v("as_fast_from", s.band_from, positive);
    v("as_fast_to", s.band_to, positive);
    v("as_fast", s.band, Text{});
    v("fastest_edge", s.fastest_edge, Named<Edge>{edge_text, edge_named, ""});
    v("least_work_k_every", s.least_work_k_every, positive);
    v("fewest_comparisons_k", s.fewest_comparisons_k, positive);
    v("break_even_k", s.break_even_k, Whole{0, max_generated_n});
    v("break_even_beyond", s.break_even_beyond, Flag{});
}

// The fields of the best over every k.
template <class B, class Visit>
    requires std::is_same_v<std::remove_const_t<B>, BestOverEveryK>
void fields(B& b, Visit&& v) {
    v("least_work_k", b.least_work_k, positive);
    v("least_work", b.least_work, count);
    v("fewest_comparisons_k", b.fewest_comparisons_k, positive);
    v("fewest_comparisons", b.fewest_comparisons, count);
}

// The names of a sweep's parts.
namespace names {
inline constexpr const char* schema = "schema";
inline constexpr const char* version = "version";
inline constexpr const char* provenance = "provenance";
inline constexpr const char* settings = "settings";
inline constexpr const char* sweeps = "sweeps";
inline constexpr const char* sizes = "sizes";
// A sweep's.
inline constexpr const char* set = "set";
inline constexpr const char* n = "n";
inline constexpr const char* rounds = "rounds";
inline constexpr const char* trials = "trials";
inline constexpr const char* null = "null";
inline constexpr const char* least_work = "least_work";
inline constexpr const char* fewest_key_comparisons = "fewest_key_comparisons";
inline constexpr const char* every_k = "every_k";
inline constexpr const char* points = "points";
inline constexpr const char* kernels = "kernels";
// Its null's.
inline constexpr const char* source = "source";
inline constexpr const char* shuffles = "shuffles";
inline constexpr const char* family_p = "family_p";
inline constexpr const char* family_shuffles = "family_shuffles";
inline constexpr const char* family_stopped = "family_stopped";
inline constexpr const char* family_stopped_far = "family_stopped_far";
inline constexpr const char* verdict = "verdict";
// A point's.
inline constexpr const char* k = "k";
inline constexpr const char* group = "group";
inline constexpr const char* group_last_k = "group_last_k";
inline constexpr const char* leaves = "leaves";
inline constexpr const char* bounds = "bounds";
inline constexpr const char* bounds_for = "for";
inline constexpr const char* reference_k = "reference_k";
inline constexpr const char* walk = "walk";
inline constexpr const char* sweep_p = "sweep_p";
inline constexpr const char* merge_comparisons = "merge_comparisons";
inline constexpr const char* insertion_shifts = "insertion_shifts";
inline constexpr const char* total = "total";
inline constexpr const char* insertion_comparisons = "insertion_comparisons";
inline constexpr const char* key_comparisons = "key_comparisons";
inline constexpr const char* expected = "expected";
inline constexpr const char* sd = "sd";
inline constexpr const char* deviation = "deviation";
inline constexpr const char* z = "z";
inline constexpr const char* p = "p";
inline constexpr const char* p_resolution = "p_resolution";
// A kernel's.
inline constexpr const char* kernel = "kernel";
inline constexpr const char* statistic = "statistic";
inline constexpr const char* samples_ns = "samples_ns";
}  // namespace names

}  // namespace setsort::run_fields
