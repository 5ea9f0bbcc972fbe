#include "platform/message_box.h"

#include "platform/windows/win32.h"

namespace platform {

void ShowMessageBox(std::string_view text, std::string_view title, MessageIcon icon) {
    // Text the code page cannot convert is shown as the "A" call takes it.
    std::wstring wideText;
    std::wstring wideTitle;
    try {
        wideText = win32::Wide(text);
        wideTitle = win32::Wide(title);
    } catch (const Failure&) {
        const std::string narrowText(text);
        const std::string narrowTitle(title);
        (void)::MessageBoxA(nullptr, narrowText.c_str(), narrowTitle.c_str(),
                            MB_OK | (icon == MessageIcon::Stop ? MB_ICONSTOP : 0u));
        return;
    }
    (void)::MessageBoxW(nullptr, wideText.c_str(), wideTitle.c_str(), MB_OK | (icon == MessageIcon::Stop ? MB_ICONSTOP : 0u));
}

} // namespace platform
