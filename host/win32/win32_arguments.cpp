/*
 * Turns the process's wide command line into UTF-8 strings: the shell's splitter cuts it, and each
 * piece after the first is converted separately.
 */
#include "host/win32/win32_arguments.h"

#include <cwchar>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

std::string Utf16ToUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    // A length of -1 counts the terminator as well: "añ" needs 1 + 2 + 1 = 4 bytes, so length is
    // 3. Empty text gives 1 and ends below as "".
    const int size = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0,
                                           nullptr, nullptr);
    const int length = size - 1;
    if (size == 0 || length <= 0)
        return {};
    std::string result(static_cast<std::size_t>(length), '\0');
    // Passing the explicit length leaves the terminator out, so the output fits the string
    // exactly.
    const int converted = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text,
                                                static_cast<int>(std::wcslen(text)), result.data(),
                                                length, nullptr, nullptr);
    if (converted == 0)
        return {};
    return result;
}

std::vector<std::string> SplitEntrypointArguments(const wchar_t *commandLine)
{
    int count = 0;
    // The array and its strings are one block, released by a single LocalFree after copying.
    wchar_t **argv = ::CommandLineToArgvW(commandLine, &count);
    if (!argv)
        return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(Utf16ToUtf8(argv[i]));
    ::LocalFree(argv);
    return arguments;
}

std::vector<std::string> CollectEntrypointArguments()
{
    return SplitEntrypointArguments(::GetCommandLineW());
}
