/*
 * Runs the command: answers --help or --version, or else reads sets one by one, sorts each and
 * appends its record to the report. Each set passes from the reader as a linked list, is copied
 * into an array, sorted there and saved before the next is read. Failures are gathered into one
 * status, and only a read error stops the loop early.
 */
#include "Sorter.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "BigBuffer.h"
#include "ByteSource.h"
#include "Func.h"
#include "SetReader.h"

namespace {

// Copies the list's values into a new array, walking from head along next.
BigArray<int> copy_values(const Dll& list) {
    BigArray<int> array(static_cast<std::size_t>(list.num_nodes));
    // The array is sized by num_nodes but filled by following next, so the two must agree or the
    // index leaves the array.
    int index = 0;
    for (const Node* node = list.head; node != nullptr; node = node->next) {
        array[static_cast<std::size_t>(index++)] = node->data;
    }
    return array;
}

// Sorts one set and saves it; false when its record could not be written.
bool sort_and_save(std::unique_ptr<Dll> list, int k, int num_set, const SorterFiles& files,
                   std::ostream& out, std::ostream& err) {
    const int n = list->num_nodes;
    const BigArray<int> array = copy_values(*list);
    list.reset();  // The values now live in the array; release the nodes early.
    // The counters start at zero for each set, so a record never includes earlier sets' work.
    std::int64_t m_cmp = 0;
    std::int64_t i_cmp = 0;
    // The last argument of the range is an index, not a length: five values are passed as 0 and 4.
    insertion_sort(array.get(), 0, n - 1, k, m_cmp, i_cmp);
    if (save(array.get(), n, files.report.c_str(), k, m_cmp, i_cmp, num_set, out)) return true;
    err << "setsorter: cannot write set " << num_set << " to " << files.report << ": "
        << std::strerror(errno) << '\n';
    return false;
}

}  // namespace

int setsorter_command(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--help") {
        out << "usage: setsorter\n"
               "Reads the sets of test_file.txt in the working directory, sorts each with\n"
               "the hybrid merge sort, prints a notice per set and appends a record per set\n"
               "(merge comparisons, insertion shifts, k and the sorted values) to\n"
               "output_file.txt. Takes no other arguments.\n"
               "\n"
               "Exit status: 0 done, 1 a set could not be read or a record or the console\n"
               "not written, 255 test_file.txt cannot be opened.\n"
            << std::flush;
        // The flush comes before this test, so a failed write of buffered text still changes the
        // status.
        return out ? sorter_ok : sorter_failed;
    }
    if (first == "--version") {
        out << "setsorter " SETSORT_VERSION "\n" << std::flush;
        return out ? sorter_ok : sorter_failed;
    }
    return run_setsorter(SorterFiles{}, out, err);
}

int run_setsorter(const SorterFiles& files, std::ostream& out, std::ostream& err) {
    out << "Tarvolin - Quendry\n\n";
    const std::unique_ptr<FdSource> input = FdSource::open(files.input);
    if (!input) {
        out << "File not found.\n\n" << std::flush;
        return sorter_input_missing;
    }
    out << "Reading in from file:  " << files.input << "\n"
        << "Saving to file:  " << files.report << "\n\n";

    int status = sorter_ok;
    // One reader serves the whole loop, since it holds the position in the input; it refers to
    // *input, which must outlive it.
    SetReader reader(*input, files.input, err);
    int num_set = 0;
    int k = 0;
    std::unique_ptr<Dll> list;
    for (;;) {
        const SetReader::Result result = reader.next(k, list);
        if (result == SetReader::Result::end) break;
        if (result == SetReader::Result::error) {
            // Sets saved before the error stay in the report.
            status = sorter_failed;
            break;
        }
        // A failed save marks the run as failed but the loop goes on. The number rises either way,
        // so if set 2 fails the next is still set 3.
        if (!sort_and_save(std::move(list), k, ++num_set, files, out, err)) status = sorter_failed;
    }

    out << "\n" << std::flush;
    if (!out) {
        err << "setsorter: cannot write to standard output\n";
        status = sorter_failed;
    }
    return status;
}
