#include "admin/account_checks.h"

#include "platform/password_hash.h"

namespace admin {

bool HoldsLineBreakOrNul(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::vector<InputMistake> FindInputMistakes(const AccountRecord& record) {
    std::vector<InputMistake> mistakes;
    const std::string& name = record.UserName;
    if (name.empty()) mistakes.push_back({MistakeKind::NameEmpty});
    else if (name.find(']') != std::string::npos || HoldsLineBreakOrNul(name))
        mistakes.push_back({MistakeKind::NameBadCharacter});
    if (name.size() > LongestAccountName) mistakes.push_back({MistakeKind::NameTooLong});
    for (size_t k = 0; k < AccountKeys.size(); ++k) {
        if (HoldsLineBreakOrNul(record.Values[k])) mistakes.push_back({MistakeKind::ValueBreaksLine, k});
        if (record.Values[k].size() > LongestValue) mistakes.push_back({MistakeKind::ValueTooLong, k});
    }
    if (record.Values[PasswordKey].size() > platform::LongestPassword()) mistakes.push_back({MistakeKind::PasswordTooLong, PasswordKey});
    return mistakes;
}

} // namespace admin
