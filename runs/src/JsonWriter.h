#pragma once

// A JSON document written as it goes, into a string, in the layout of
// nlohmann's dump(1) (one space per level, a member or element a line).
// It builds no tree: nlohmann's tree allocates while it is destroyed (it
// flattens its children onto a vector first), so a tree met by a failed
// allocation ends the process; here a failed allocation is a
// std::bad_alloc from the string, and nothing is left to undo.
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace setsort::json_out {

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    // Opens an object or an array as the next value.
    void begin_object() { open('{'); }
    void begin_array() { open('['); }
    // Closes the innermost object or array.
    void end_object() { close('}'); }
    void end_array() { close(']'); }
    // The name of the next member of the innermost object.
    void key(std::string_view name) {
        element();
        out_ += scalar(std::string(name));
        out_ += ": ";
        after_key_ = true;
    }
    // A scalar value: a string, a bool, an integer, or a double (null
    // when it is NaN or infinite, which JSON cannot hold).
    template <class T>
    void value(const T& v) {
        element();
        if constexpr (std::is_floating_point_v<T>) {
            out_ += std::isfinite(v) ? scalar(static_cast<double>(v)) : std::string("null");
        } else {
            out_ += scalar(v);
        }
    }
    void null() {
        element();
        out_ += "null";
    }
    // A member: key, then value.
    template <class T>
    void member(std::string_view name, const T& v) {
        key(name);
        value(v);
    }
    // An array of scalars, or of arrays of them.
    template <class T>
    void array(const std::vector<T>& values) {
        begin_array();
        for (const T& v : values) {
            if constexpr (requires { v.begin(); } && !std::is_convertible_v<T, std::string_view>) {
                array(v);
            } else {
                value(v);
            }
        }
        end_array();
    }

private:
    // The scalar as nlohmann writes it (a string escaped, invalid UTF-8
    // replaced): a value without children, whose destruction allocates
    // nothing.
    template <class T>
    static std::string scalar(const T& v) {
        return nlohmann::ordered_json(v).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    // What goes before a value or a key: a comma after the one before, and
    // its line's indent; nothing after a key.
    void element() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (open_.empty()) return;
        out_ += open_.back() == 0 ? "\n" : ",\n";
        ++open_.back();
        out_.append(open_.size(), ' ');
    }
    void open(char bracket) {
        element();
        out_ += bracket;
        open_.push_back(0);
    }
    void close(char bracket) {
        const std::size_t members = open_.back();
        open_.pop_back();
        if (members != 0) {
            out_ += '\n';
            out_.append(open_.size(), ' ');
        }
        out_ += bracket;
    }

    std::string& out_;
    std::vector<std::size_t> open_;  // The elements written so far in each open object or array.
    bool after_key_ = false;
};

}  // namespace setsort::json_out
