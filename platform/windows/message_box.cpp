#include "platform/message_box.h"

#include "platform/windows/win32.h"

namespace platform {
namespace {

using MessageBoxCall = int(WINAPI*)(HWND, const wchar_t*, const wchar_t*, UINT);

} // namespace

void ShowMessageBox(std::string_view text, std::string_view title, MessageIcon icon) {
    // The window system's library is loaded only for the notice: every
    // request run would otherwise pay for its start-up (under Wine, most of a run).
    const HMODULE windowing = ::LoadLibraryW(L"user32.dll");
    if (windowing == nullptr) return;
    const auto show = reinterpret_cast<MessageBoxCall>(reinterpret_cast<void (*)()>(::GetProcAddress(windowing, "MessageBoxW")));
    if (show != nullptr) {
        std::wstring wideText;
        std::wstring wideTitle;
        try {
            wideText = win32::Wide(text);
            wideTitle = win32::Wide(title);
        } catch (const Failure&) {
            // Text the code page cannot convert is left out rather than not shown at all.
        }
        (void)show(nullptr, wideText.c_str(), wideTitle.c_str(), MB_OK | (icon == MessageIcon::Stop ? MB_ICONSTOP : 0u));
    }
    ::FreeLibrary(windowing);
}

} // namespace platform
