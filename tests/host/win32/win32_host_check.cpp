// Checks of the host's Win32 steps, cross-compiled with mingw-w64 and run under Wine:
//   win32_host_check.exe units [arguments...]   conversions, argument split, COM apartment, DPI
//   win32_host_check.exe theme dark|light|none  what ApplySystemTheme writes for the registry
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <objbase.h>
#include <windows.h>

#include "host/win32/win32_arguments.h"
#include "host/win32/win32_startup.h"
#include "host/win32/win32_theme.h"
#include "host/window_metrics.h"

namespace {

// Shared by the checks of one run; a count above zero becomes exit code 1.
int g_failures = 0;

// Prints failures only and carries on, so one run shows every check that fails.
void check(bool condition, const char *what)
{
    if (!condition) {
        ++g_failures;
        std::printf("FAILED: %s\n", what);
    }
}

std::vector<std::string> strings(std::initializer_list<const char *> items)
{
    return std::vector<std::string>(items.begin(), items.end());
}

int runUnits(int argc, char **argv)
{
    check(Utf16ToUtf8(nullptr).empty(), "null converts to empty");
    check(Utf16ToUtf8(L"").empty(), "empty converts to empty");
    check(Utf16ToUtf8(L"Velmora") == "Velmora", "ASCII text");
    // The escape ends at the o, which is no hex digit; U+00F1 becomes the two bytes C3 B1.
    check(Utf16ToUtf8(L"a\x00F1o") == "a\xC3\xB1o", "text with n tilde");
    // The two halves join to U+1F600: 0x10000 + 0x3D * 0x400 + 0x200, four bytes in UTF-8.
    check(Utf16ToUtf8(L"\xD83D\xDE00") == "\xF0\x9F\x98\x80", "surrogate pair");
    // Spelled as an array because in a literal the b after \xD800 would be read as one more hex
    // digit.
    const wchar_t lone[] = {L'a', 0xD800, L'b', 0};
    check(Utf16ToUtf8(lone).empty(), "unpaired surrogate gives empty");

    // p.exe is dropped as the program path; the lone surrogate between x and y must leave an empty
    // entry, or y would move up one place.
    const wchar_t withLone[] = {L'p', L'.', L'e',   L'x', L'e', L' ',
                                L'x', L' ', 0xDC00, L' ', L'y', 0};
    check(SplitEntrypointArguments(withLone) == strings({"x", "", "y"}),
          "an unconvertible argument keeps its position as empty");
    check(SplitEntrypointArguments(L"C:\\app\\Velmora.exe").empty(), "no arguments");
    check(SplitEntrypointArguments(L"Velmora.exe uno \"dos tres\" \"\"") ==
              strings({"uno", "dos tres", ""}),
          "quoted arguments");

    // The process's own command line, as started by the test script ("units" included).
    std::vector<std::string> expected;
    // Starting at 1 skips the program path. These are narrow strings in the process's code page,
    // so the comparison suits ASCII arguments.
    for (int i = 1; i < argc; ++i)
        expected.emplace_back(argv[i]);
    check(CollectEntrypointArguments() == expected, "the process's arguments without its path");

    EnterSingleThreadedApartment();
    // Asking for the other threading model on a thread already in a single-threaded apartment
    // fails with RPC_E_CHANGED_MODE. Only a successful call has to be balanced by CoUninitialize,
    // and the apartment must not be left before this probe.
    const HRESULT again = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    check(again == RPC_E_CHANGED_MODE, "the thread is in a single-threaded apartment");
    if (SUCCEEDED(again))
        ::CoUninitialize();
    LeaveApartment();

    // 144 / 96 is 1.5, so 10 becomes 15 and 1280 becomes 1920. At 120 the factor is 1.25, and the
    // origin's 12.5 is cut to 12.
    const WindowRect at144 = scaleWindowRect(10, 10, 1280, 720, 144);
    check(at144.x == 15 && at144.width == 1920 && at144.height == 1080, "144 DPI");
    const WindowRect at120 = scaleWindowRect(10, 10, 1280, 720, 120);
    check(at120.x == 12 && at120.y == 12 && at120.width == 1600 && at120.height == 900, "120 DPI");
    return g_failures == 0 ? 0 : 1;
}

int runTheme(const char *expected)
{
    // STATIC is a class the system registers itself, so no window class is needed here; the window
    // is never shown.
    const HWND window =
        ::CreateWindowExW(0, L"STATIC", L"Velmora", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                          nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!window) {
        // Wine starts its desktop process with the first window; on a loaded machine that can
        // time out. Not a fault of the code under test: the script tries again.
        std::printf("no window could be created yet\n");
        // A code of its own lets the caller tell "try again" from a failed check, which gives 1.
        return 3;
    }
    // An empty optional means no value was written; it must be tested before the bool inside is
    // read.
    const std::optional<bool> written = ApplySystemTheme(window);
    const char *outcome = !written ? "none" : (*written ? "dark" : "light");
    std::printf("theme: %s\n", outcome);
    check(std::strcmp(outcome, expected) == 0, "the title bar value written");
    MSG message{};
    message.message = WM_DWMCOLORIZATIONCOLORCHANGED;
    check(isColorizationChange(&message), "the colour change message is recognised");
    ::DestroyWindow(window);
    return g_failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Extra arguments are allowed here because runUnits() compares them with the collected command
    // line; theme takes exactly one. Wrong usage returns 2.
    if (argc >= 2 && std::strcmp(argv[1], "units") == 0)
        return runUnits(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "theme") == 0)
        return runTheme(argv[2]);
    std::printf("usage: win32_host_check units|theme dark|light|none\n");
    return 2;
}
