#pragma once

// How the programs and the analysis refuse input that breaks a rule (docs/errors.md).
#include <string>
#include <utility>

namespace setsort {

// Why a request was refused: a command line, an option's value, options
// that do not go together, two runs that cannot be compared. `why` is the
// sentence for the user, without the program's name ("--k takes values
// ..."). A check that can refuse returns std::optional<Refusal>, empty when
// the request passes; a call that makes something or refuses returns a
// struct with the thing and such a member.
struct Refusal {
    std::string why;

    explicit Refusal(std::string reason) : why(std::move(reason)) {}
    bool operator==(const Refusal&) const = default;
};

}  // namespace setsort
