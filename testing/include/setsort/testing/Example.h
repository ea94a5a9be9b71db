#pragma once

// The worked example the tests share: two sets, what setsorter prints for
// them and the records it appends.
#include <string>

namespace test_support::example {

// The set file: k 3 with 5 2 9 1, then k 2 with 4 8 1.
inline const std::string sets = "3\n5 2 9 1\n\n2\n4 8 1\n\n";
// Their records, as the report holds them.
inline const std::string first_record =
    "Set [1]\n  Merge sort comparisons:  3\n  Insertion sort comparisons:  2\n\n  k:  3\n  n:  1 2 5 9 \n\n";
inline const std::string second_record =
    "Set [2]\n  Merge sort comparisons:  1\n  Insertion sort comparisons:  0\n\n  k:  2\n  n:  1 4 8 \n\n";
inline const std::string records = first_record + second_record;
// The first lines of setsorter's and setscanner's output.
inline const std::string banner = "Tarvolin - Quendry\n\n";
// setsorter's notices for the two sets, and the empty line that ends its run.
inline const std::string notices = " -Saving set [1]\n -Saving set [2]\n\n";

// The lines in which setsorter names its two files.
inline std::string names(const std::string& input = "test_file.txt", const std::string& report = "output_file.txt") {
    return "Reading in from file:  " + input + "\nSaving to file:  " + report + "\n\n";
}

}  // namespace test_support::example
