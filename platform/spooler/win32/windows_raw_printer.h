#pragma once

// The Windows print spooler fed raw bytes. Free of Qt, compiled for Windows only (and
// cross-checked under Wine by the tests). The spooler functions are bound by name from
// "winspool.drv" on first use.

#include <cstddef>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winspool.h>

// The spooler functions the printer uses, as bound from the library.
struct WinspoolApi
{
    using EnumPrintersWFn = BOOL(WINAPI *)(DWORD, LPWSTR, DWORD, LPBYTE, DWORD, LPDWORD, LPDWORD);
    using OpenPrinterWFn = BOOL(WINAPI *)(LPWSTR, LPHANDLE, LPPRINTER_DEFAULTSW);
    using StartDocPrinterWFn = DWORD(WINAPI *)(HANDLE, DWORD, LPBYTE);
    using HandleFn = BOOL(WINAPI *)(HANDLE);
    using WritePrinterFn = BOOL(WINAPI *)(HANDLE, LPVOID, DWORD, LPDWORD);

    EnumPrintersWFn enumPrinters = nullptr;
    OpenPrinterWFn openPrinter = nullptr;
    StartDocPrinterWFn startDocPrinter = nullptr;
    HandleFn startPagePrinter = nullptr;
    WritePrinterFn writePrinter = nullptr;
    HandleFn endPagePrinter = nullptr;
    HandleFn endDocPrinter = nullptr;
    HandleFn closePrinter = nullptr;

    bool complete() const;
};

class WindowsRawPrinter final
{
public:
    static constexpr const wchar_t *kDocumentName = L"Ticket Velmora";
    static constexpr const wchar_t *kDataType = L"RAW";

    WindowsRawPrinter() = delete;

    // Names of the local printers and printer connections, in the spooler's order.
    static std::vector<std::wstring> printers();
    // One "RAW" document of one page; true only when the spooler wrote every byte.
    static bool write(const std::wstring &queue, const unsigned char *bytes, std::size_t length);

    // Tests: functions in place of the library's; null binds the library again.
    static void setApiForTests(const WinspoolApi *api);

private:
    static const WinspoolApi *api();
};
