#include "JsonDocument.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace setsort {

namespace {

// True when text nests arrays and objects deeper than max_json_depth
// (outside its strings).
bool nests_too_deep(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_json_depth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

void dismantle(Json& j) noexcept;

// Builds the tree of the events of a parse into root: each value goes into
// the innermost open array, under the last key of the innermost open
// object, or becomes the root.
class TreeBuilder final : public nlohmann::json_sax<Json> {
public:
    TreeBuilder(Json& root, std::int64_t max_values) : root_(root), left_(max_values) {}

    bool null() override { return place(nullptr); }
    bool boolean(bool v) override { return place(v); }
    bool number_integer(number_integer_t v) override { return place(v); }
    bool number_unsigned(number_unsigned_t v) override { return place(v); }
    bool number_float(number_float_t v, const string_t&) override { return place(v); }
    bool string(string_t& v) override { return place(std::move(v)); }
    bool binary(binary_t& v) override { return place(std::move(v)); }
    bool start_object(std::size_t) override { return open(Json::value_t::object); }
    bool key(string_t& name) override {
        member_ = &(*open_.back())[name];
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::value_t::array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const Json::exception& error) override {
        throw std::invalid_argument(std::string("not JSON: ") + error.what());
    }

private:
    // Where the next value goes, once placed there.
    template <class Value>
    Json* put(Value&& v) {
        if (--left_ < 0) throw std::invalid_argument("holds more values than a document may");
        if (open_.empty()) {
            root_ = Json(std::forward<Value>(v));
            return &root_;
        }
        if (open_.back()->is_array()) {
            open_.back()->emplace_back(std::forward<Value>(v));
            return &open_.back()->back();
        }
        dismantle(*member_);  // A key given twice: its first value goes, allocating nothing.
        *member_ = Json(std::forward<Value>(v));
        return member_;
    }
    template <class Value>
    bool place(Value&& v) {
        put(std::forward<Value>(v));
        return true;
    }
    bool open(Json::value_t type) {
        open_.push_back(put(type));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    Json& root_;
    std::int64_t left_;        // The values it may still place.
    std::vector<Json*> open_;  // The arrays and objects not yet closed, innermost last.
    Json* member_ = nullptr;   // The member the last key named.
};

// Empties j, its children first, allocating nothing: nlohmann's destructor
// of an array or object with members allocates (it flattens them onto a
// vector), and a failed allocation there would end the process.
void dismantle(Json& j) noexcept {
    if (j.is_array()) {
        auto& array = j.get_ref<Json::array_t&>();
        while (!array.empty()) {
            dismantle(array.back());
            array.pop_back();
        }
    } else if (j.is_object()) {
        auto& object = j.get_ref<Json::object_t&>();
        while (!object.empty()) {
            const auto last = std::prev(object.end());
            dismantle(last->second);
            object.erase(last);
        }
    }
}

}  // namespace

JsonDocument::JsonDocument(std::string_view text, std::int64_t max_values) {
    if (nests_too_deep(text)) {
        throw std::invalid_argument("nested deeper than " + std::to_string(max_json_depth) + " levels");
    }
    try {
        TreeBuilder builder(root_, max_values);
        Json::sax_parse(text.data(), text.data() + text.size(), &builder);
    } catch (...) {
        dismantle(root_);
        throw;
    }
}

JsonDocument::~JsonDocument() { dismantle(root_); }

}  // namespace setsort
