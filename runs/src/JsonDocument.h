#pragma once

// A JSON document read into nlohmann's tree through its public SAX
// interface, built in place so that whatever ends the parse (a syntax
// error, a failed allocation) leaves the part built to the document, which
// takes it apart without allocating.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

namespace setsort {

// The tree over std::map, whose members never move once placed (an
// ordered_json copies its members when it grows, and a copy that fails part
// way destroys what it copied, which allocates).
using Json = nlohmann::json;

// Most levels of arrays and objects inside one another that a document is
// read with: a saved run has seven.
constexpr int max_json_depth = 32;

class JsonDocument {
public:
    // Parses text. Throws std::invalid_argument "not JSON: ..." for a syntax
    // error or a number past a double, "nested deeper than ..." for arrays
    // and objects nested past max_json_depth (checked before the parse,
    // which recurses as deep), and "holds more than ..." as soon as the
    // parse meets more than max_values values (each takes 16 bytes or more
    // in the tree, whatever the text spends on it).
    JsonDocument(std::string_view text, std::int64_t max_values);
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;
    ~JsonDocument();

    const Json& root() const { return root_; }

private:
    Json root_;
};

}  // namespace setsort
