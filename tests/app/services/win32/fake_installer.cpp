// Stands in for the update installer under Wine: writes the command line it was started with to
// "<its own path>.args", so the check can see that it ran and with which arguments.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

int main()
{
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH - 6)
        return 1;
    lstrcatW(self, L".args");
    HANDLE out =
        CreateFileW(self, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return 2;
    const wchar_t *line = GetCommandLineW();
    DWORD written = 0;
    WriteFile(out, line, DWORD(lstrlenW(line) * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(out);
    return 0;
}
