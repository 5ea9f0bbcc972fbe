// A command's words: its options ("--name value", "--flag") and the words
// that are not options, in order.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// A usage error: what to say about it.
struct Usage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Arguments {
public:
    // Reads `words`: the options named in `valued` take the next word as their
    // value, those in `flags` none; any other word starting with "--" is a usage error.
    Arguments(const std::vector<std::string>& words, const std::set<std::string>& valued, const std::set<std::string>& flags);

    std::optional<std::string> Value(const std::string& option) const;
    bool Flag(const std::string& option) const { return flags_.contains(option); }
    const std::vector<std::string>& Words() const { return words_; }

private:
    std::map<std::string, std::string> values_;
    std::set<std::string> flags_;
    std::vector<std::string> words_;
};

} // namespace cli
