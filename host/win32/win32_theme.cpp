/*
 * Reads the user's light or dark choice from the registry and passes it to the window manager for
 * one window; a companion test recognises the message after which to repeat this.
 */
#include "host/win32/win32_theme.h"

#include <dwmapi.h>

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers lack the name.
constexpr DWORD kUseImmersiveDarkMode = 20;

} // namespace

std::optional<bool> ApplySystemTheme(const HWND window)
{
    DWORD lightTheme = 0;
    DWORD size = sizeof(lightTheme);
    // The type flag makes a value that is not a DWORD fail like a missing one.
    const LSTATUS status = ::RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    // The attribute is passed by address and size as a BOOL, which is wider than a C++ bool.
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    ::DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark));
    return dark == TRUE;
}

bool isColorizationChange(const void *message)
{
    return static_cast<const MSG *>(message)->message == WM_DWMCOLORIZATIONCOLORCHANGED;
}
