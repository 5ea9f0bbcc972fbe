#include "platform/message_box.h"

#include "platform/std_io.h"

#include <string>

namespace platform {

void MessageBox(std::string_view text, std::string_view title, int32_t style) {
    std::string line;
    line += (style & MB_ICONSTOP) != 0 ? "[stop] " : "";
    line += title;
    line += ": ";
    line += text;
    line += '\n';
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), line.size());
}

} // namespace platform
