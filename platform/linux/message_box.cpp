#include "platform/message_box.h"

#include "platform/std_io.h"

#include <string>

namespace platform {

void ShowMessageBox(std::string_view text, std::string_view title, MessageIcon icon) {
    std::string line;
    line += icon == MessageIcon::Stop ? "[stop] " : "";
    line += title;
    line += ": ";
    line += text;
    line += '\n';
    WriteFile(GetStdHandle(StdStream::Error), line.data(), line.size());
}

} // namespace platform
