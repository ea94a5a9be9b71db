#pragma once

// What ksweep reads: the input the options name, opened once, and each set
// it holds (the generated one, the values of --values, or the sets of
// FILE) handed to the caller in turn.
#include <functional>
#include <string>
#include <vector>

#include "ksweep/Options.h"
#include "setsort/io/ByteSource.h"
#include "setsort/io/FileIo.h"
#include "setsort/values.h"

namespace setsort::ksweep_inputs {

// Called with each set: its number, its values (for values of another type
// than int32, their ranks, which sort and count alike), its own k, and its
// values of another type (null for ints).
using SetVisitor =
    std::function<bool(int set, const std::vector<int>& values, int own_k, const TypedValues* typed)>;

// Calls one_set for every set the options name: the generated one (input
// null), the plain values of --values, or the sets of FILE. Returns the
// exit status.
int for_each_input_set(ByteSource* input, const CommandOptions& options, std::ostream& err, const SetVisitor& one_set);

// The path of the input the options name: --values's file or FILE, either
// of them "-" for standard input.
const std::string& input_path(const CommandOptions& options);

// Opens the input the options name, when it is not generated: no file and
// no error for generated data.
Opened<FdSource> open_input(const CommandOptions& options);

}  // namespace setsort::ksweep_inputs
