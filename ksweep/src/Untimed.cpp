/*
 * Runs the untimed views of ksweep, each as a callback that for_each_input_set applies to the
 * input sets and whose status is handed back. Output files are opened before any set is read and
 * committed from inside the callback once their content is complete. The levels and counts views
 * write something for each set they are given, while the tree and the steps take only the first. A
 * callback returns false once it has reported an error on err, or when a commit fails.
 */
#include "Untimed.h"

#include <memory>
#include <string>
#include <vector>

#include "Inputs.h"
#include "Outputs.h"
#include "Steps.h"
#include "Tables.h"
#include "setsort/analysis/Counts.h"
#include "setsort/analysis/Levels.h"
#include "setsort/analysis/Steps.h"
#include "setsort/analysis/SweepRequest.h"
#include "setsort/charts/Charts.h"
#include "setsort/runs/StepsJson.h"

namespace setsort::ksweep_untimed {

using namespace ksweep_text;

int look_at_levels(const CommandOptions& options, ByteSource* input, std::ostream& out, std::ostream& err) {
    std::unique_ptr<OutputFile> tree;
    // Opening comes before the CSV header, so a path that cannot be opened ends the command with
    // nothing on out.
    if (!options.tree_file.empty()) {
        tree = ksweep_outputs::open_output(options.tree_file, err);
        if (!tree) return command_line::exit_failed;
    }
    if (options.levels && options.csv) out << levels_csv_header();
    // Lives outside the callback because it must last from one set to the next.
    bool drawn = false;
    auto one_set = [&](int set, const std::vector<int>& values, int own_k, const TypedValues* typed) {
        // This view needs a single k, so the first of the chosen ones is taken; front() relies on
        // choose_ks giving at least one.
        const int k = choose_ks(options.request.ks, static_cast<long long>(values.size()), own_k).ks.front();
        if (options.levels) {  // The stable rule's counts are those of the values' stable ranks.
            const std::vector<int> counted = options.request.stable ? stable_ranks(values) : values;
            write_levels(set, static_cast<int>(values.size()), k, count_levels(counted, k), options, out);
        }
        // Levels are already written at this point, so later sets still get theirs after the
        // drawing is done, and a set the tree refuses has had its levels shown.
        if (!tree || drawn) return true;
        drawn = true;
        if (typed != nullptr) {
            err << "ksweep: --tree draws int32 values; these are " << value_type_name(type_of(*typed)) << '\n';
            return false;
        }
        // A set of 64 values is still drawn and one of 65 is refused, before any markup is built.
        if (values.size() > max_tree_values) {
            err << "ksweep: --tree draws a set of at most " << max_tree_values << " values; set " << set << " holds "
                << values.size() << '\n';
            return false;
        }
        const std::string title = "Set " + std::to_string(set) + " (" + data_text(options, set) + ") split at k = " +
                                  std::to_string(k);
        // The tree is drawn from the values themselves, even under the stable rule, where the
        // levels above count ranks instead.
        return ksweep_outputs::commit_output(*tree, options.tree_file, render_tree_svg(values, k, title), err);
    };
    return ksweep_inputs::for_each_input_set(input, options, err, one_set);
}

int look_at_steps(const CommandOptions& options, ByteSource* input, OutputFile* json, std::ostream& out,
                  std::ostream& err) {
    std::unique_ptr<OutputFile> html;
    // A file is opened only for a real path. With "-" html stays null and the page goes to out
    // below.
    if (!options.html_file.empty() && options.html_file != "-") {
        html = ksweep_outputs::open_output(options.html_file, err);
        if (!html) return command_line::exit_failed;
    }
    bool traced = false;
    return ksweep_inputs::for_each_input_set(input, options, err, [&](int set, const std::vector<int>& values, int own_k,
                                                        const TypedValues* typed) {
        if (traced) return true;
        // Set before the checks, so a first set that is refused is not replaced by a later one.
        traced = true;
        if (typed != nullptr) {
            err << "ksweep: --steps shows int32 values; these are " << value_type_name(type_of(*typed)) << '\n';
            return false;
        }
        if (values.size() > max_tree_values) {
            err << "ksweep: --steps traces a set of at most " << max_tree_values << " values; set " << set
                << " holds " << values.size() << '\n';
            return false;
        }
        const int k = choose_ks(options.request.ks, static_cast<long long>(values.size()), own_k).ks.front();
        // The steps are computed once, and the text, the JSON and the page are all made from them,
        // so the three describe the same sort.
        const SortSteps steps = sort_steps(values, k, options.request.stable);
        const std::string title = "Set " + std::to_string(set) + ": n = " + std::to_string(values.size()) + " (" +
                                  data_text(options, set) + "); k = " + std::to_string(k) + ", step by step";
        const std::string data = steps_json(steps, set, title);
        // The page embeds the JSON, so data has to be built first, even when no JSON was asked
        // for.
        const std::string page = options.html_file.empty() ? "" : ksweep_steps::steps_html(steps, title, data);
        // Exactly one document reaches out: the JSON if it was asked for there, else the page,
        // else the plain lines. If both files are "-", the JSON wins.
        if (options.json_file == "-") {
            out << data;
        } else if (options.html_file == "-") {
            out << page;
        } else {
            out << ksweep_steps::steps_text(steps, title);
        }
        // A null file counts as success. The JSON is committed first, and if that fails the &&
        // leaves the page uncommitted.
        return (json == nullptr || ksweep_outputs::commit_output(*json, options.json_file, data, err)) &&
               (html == nullptr || ksweep_outputs::commit_output(*html, options.html_file, page, err));
    });
}

int look_at_counts(const CommandOptions& options, ByteSource* input, std::ostream& out, std::ostream& err) {
    // Written once, ahead of the sets, so that the rows of all sets share one header.
    if (options.csv) out << counts_csv_header();
    return ksweep_inputs::for_each_input_set(input, options, err, [&](int set, const std::vector<int>& values, int own_k,
                                                        const TypedValues*) {
        // Under the stable rule the ranks stand in for the values, as in the levels view; ks are
        // still chosen by the number of values.
        const std::vector<int> counted = options.request.stable ? stable_ranks(values) : values;
        // Unlike the other two views, this one passes on the whole list of ks rather than its
        // first.
        write_counts(set, exact_counts(counted, choose_ks(options.request.ks, static_cast<long long>(values.size()), own_k).ks), options,
                     out);
        return true;
    });
}

}  // namespace setsort::ksweep_untimed
