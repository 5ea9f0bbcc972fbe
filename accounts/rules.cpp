#include "accounts/rules.h"

#include "platform/password_hash.h"

#include <algorithm>

namespace accounts {
namespace {

constexpr char NoBreakSpace = '\xA0';

bool IsControlCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

bool HoldsLineBreakOrNul(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::vector<InputMistake> FindInputMistakes(const AccountRecord& record) {
    std::vector<InputMistake> mistakes;
    const std::string& name = record.UserName;
    if (name.empty()) mistakes.push_back({MistakeKind::NameEmpty});
    else if (name.find(']') != std::string::npos || HoldsLineBreakOrNul(name))
        mistakes.push_back({MistakeKind::NameBadCharacter});
    else if (std::any_of(name.begin(), name.end(), [](char c) { return IsControlCharacter(c); }))
        mistakes.push_back({MistakeKind::NameControlCharacter});
    else if (name.front() == NoBreakSpace || name.back() == NoBreakSpace)
        mistakes.push_back({MistakeKind::NameNoBreakSpace});
    if (name.size() > LongestAccountName) mistakes.push_back({MistakeKind::NameTooLong});
    for (size_t k = 0; k < AccountKeys.size(); ++k) {
        if (HoldsLineBreakOrNul(record.Values[k])) mistakes.push_back({MistakeKind::ValueBreaksLine, k});
        if (record.Values[k].size() > LongestValue) mistakes.push_back({MistakeKind::ValueTooLong, k});
    }
    if (record.Values[PasswordKey].size() > platform::LongestPassword()) mistakes.push_back({MistakeKind::PasswordTooLong, PasswordKey});
    return mistakes;
}

} // namespace accounts
