#pragma once

#include <optional>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Sets the title bar to dark or light after the user's app theme ("AppsUseLightTheme", a
// REG_DWORD: 0 means dark). Answers the value written, or nothing when the value could not be
// read and the title bar is left as it is.
std::optional<bool> ApplySystemTheme(HWND window);

// True for the message that tells a window the user's colours changed.
bool isColorizationChange(const void *message);
