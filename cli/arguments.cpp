#include "cli/arguments.h"

namespace cli {

Arguments::Arguments(const std::vector<std::string>& words, const std::set<std::string>& valued,
                     const std::set<std::string>& flags) {
    for (size_t n = 0; n < words.size(); ++n) {
        const std::string& word = words[n];
        if (!word.starts_with("--") || word == "--") {
            words_.push_back(word);
            continue;
        }
        if (flags.contains(word)) {
            flags_.insert(word);
        } else if (valued.contains(word)) {
            if (n + 1 >= words.size()) throw Usage(word + " needs a value");
            if (values_.contains(word)) throw Usage(word + " is given twice");
            values_[word] = words[++n];
        } else {
            throw Usage("unknown option " + word);
        }
    }
}

std::optional<std::string> Arguments::Value(const std::string& option) const {
    const auto found = values_.find(option);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

} // namespace cli
