// The sort of a small set, step by step, as a JSON document.
#include "setsort/runs/StepsJson.h"

#include <vector>

#include "JsonWriter.h"

namespace setsort {

namespace {

// The counts after a step, as its members.
void write_running_counts(json_out::Writer& w, const SortStep& s) {
    // Adds to whichever object is open, so a step and the totals share the same three members.
    w.member("merge_comparisons", s.merge_comparisons);
    w.member("insertion_shifts", s.insertion_shifts);
    w.member("insertion_comparisons", s.insertion_comparisons);
}

}  // namespace

std::string steps_json(const SortSteps& steps, int set, const std::string& title) {
    std::string out;
    json_out::Writer w(out);
    w.begin_object();
    w.member("schema", "setsort-steps/1");
    w.member("set", set);
    w.member("title", title);
    // The cast turns the unsigned size into a signed type for the writer.
    w.member("n", static_cast<long long>(steps.values.size()));
    w.member("k", steps.k);
    w.key("values");
    w.array(steps.values);
    w.key("steps");
    w.begin_array();
    for (const SortStep& s : steps.steps) {
        w.begin_object();
        w.member("kind", step_kind_name(s.kind));
        w.member("p", s.p);
        w.member("q", s.q);
        w.member("r", s.r);
        w.member("depth", s.depth);
        // The optional members follow the kind: a shift or stop has key and other, a compare has
        // key, other and left, a copy has left alone, and a split, leaf or merge has none of them.
        if (s.kind != SortStep::Kind::split && s.kind != SortStep::Kind::leaf && s.kind != SortStep::Kind::merge &&
            s.kind != SortStep::Kind::copy) {
            w.member("key", s.key);
        }
        if (s.kind == SortStep::Kind::shift || s.kind == SortStep::Kind::stop || s.kind == SortStep::Kind::compare) {
            w.member("other", s.other);
        }
        if (s.kind == SortStep::Kind::compare || s.kind == SortStep::Kind::copy) w.member("left", s.left);
        w.key("writes");
        w.begin_array();
        // Each write is a pair [index, value]; a step that writes nothing has an empty array.
        for (const auto& [index, value] : s.writes) w.array(std::vector<int>{index, value});
        w.end_array();
        write_running_counts(w, s);
        w.end_object();
    }
    w.end_array();
    w.key("sorted");
    w.array(steps.sorted);
    // The counts run on from step to step, so the last step's are the totals. With no steps a
    // default SortStep supplies them, as back() must not be called on an empty vector.
    const SortStep last = steps.steps.empty() ? SortStep{} : steps.steps.back();
    w.key("totals");
    w.begin_object();
    write_running_counts(w, last);
    w.end_object();
    w.end_object();
    out += '\n';
    return out;
}

}  // namespace setsort
