// Checks of the Windows spooler layer, cross-compiled with mingw-w64 and run under Wine:
// the spooler functions replaced by fakes that record each call, then the real winspool.drv.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/spooler/win32/windows_raw_printer.h"

namespace {

// Counts failed checks across the whole run; main turns it into the exit status.
int g_failures = 0;

// Reports and carries on, so one run shows each failed check.
void check(bool condition, const char *what)
{
    if (!condition) {
        ++g_failures;
        std::printf("FAILED: %s\n", what);
    }
}

// What the fake spooler saw and how it answers.
struct FakeSpooler
{
    // Names in the order the calls arrived. Enumeration adds "(size)" or "(buffer)" to tell its
    // two steps apart.
    std::vector<std::string> calls;
    // Bytes the size query asks for; 0 stands for a spooler with nothing to list.
    DWORD neededSize = 0;
    bool enumSecondCallFails = false;
    std::vector<std::wstring> names;
    bool openFails = false;
    // StartDocPrinterW answers a job number, or 0 on failure, so any nonzero value means success
    // here.
    DWORD startDocResult = 7;
    bool writeFails = false;
    // Subtracted from the reported count while the call may still return TRUE, which is how a
    // partial write looks to the caller.
    DWORD writeShortBy = 0;
    std::wstring openedName;
    std::wstring documentName;
    std::wstring dataType;
    bool outputFileNull = false;
    DWORD docLevel = 0;
    std::string written;
};

// The spooler functions have no parameter for user data, so the fakes share this global. Assigning
// FakeSpooler{} before a scenario clears both the record and the chosen answers.
FakeSpooler g_fake;
// Never dereferenced: the fakes only compare it, to see that the handle from the open is the one
// passed on.
HANDLE const kPrinterHandle = reinterpret_cast<HANDLE>(0x1234);

// Plays the two-step protocol of EnumPrintersW. A call without a buffer fails but reports the size
// needed; a second call with a large enough buffer fills it.
BOOL WINAPI fakeEnumPrinters(DWORD flags, LPWSTR server, DWORD level, LPBYTE buffer, DWORD size,
                             LPDWORD needed, LPDWORD returned)
{
    g_fake.calls.push_back(buffer ? "EnumPrintersW(buffer)" : "EnumPrintersW(size)");
    check(flags == (PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS), "enumeration flags are 6");
    check(server == nullptr && level == 4, "no server name, level 4");
    if (!buffer) {
        *needed = g_fake.neededSize;
        *returned = 0;
        return FALSE;
    }
    if (g_fake.enumSecondCallFails || size < g_fake.neededSize)
        return FALSE;
    // The entries, then their names, in the caller's buffer as the spooler lays them out.
    auto *entries = reinterpret_cast<PRINTER_INFO_4W *>(buffer);
    // The text starts right after the last entry, and each pPrinterName points into this same
    // buffer. A caller must therefore copy the names before it releases the buffer.
    auto *text = reinterpret_cast<wchar_t *>(entries + g_fake.names.size());
    for (std::size_t i = 0; i < g_fake.names.size(); ++i) {
        std::wcscpy(text, g_fake.names[i].c_str());
        entries[i].pPrinterName = text;
        entries[i].pServerName = nullptr;
        entries[i].Attributes = 0;
        // The extra 1 steps over the terminator that wcscpy wrote.
        text += g_fake.names[i].size() + 1;
    }
    *returned = static_cast<DWORD>(g_fake.names.size());
    return TRUE;
}

BOOL WINAPI fakeOpenPrinter(LPWSTR name, LPHANDLE handle, LPPRINTER_DEFAULTSW defaults)
{
    g_fake.calls.push_back("OpenPrinterW");
    g_fake.openedName = name;
    check(defaults == nullptr, "no printer defaults");
    if (g_fake.openFails)
        return FALSE;
    *handle = kPrinterHandle;
    return TRUE;
}

DWORD WINAPI fakeStartDoc(HANDLE printer, DWORD level, LPBYTE info)
{
    g_fake.calls.push_back("StartDocPrinterW");
    check(printer == kPrinterHandle, "StartDocPrinterW on the opened printer");
    g_fake.docLevel = level;
    const auto *doc = reinterpret_cast<DOC_INFO_1W *>(info);
    // Building a std::wstring from a null pointer is undefined, so a missing field is recorded as
    // empty text.
    g_fake.documentName = doc->pDocName ? doc->pDocName : L"";
    g_fake.dataType = doc->pDatatype ? doc->pDatatype : L"";
    g_fake.outputFileNull = doc->pOutputFile == nullptr;
    return g_fake.startDocResult;
}

BOOL WINAPI fakeStartPage(HANDLE)
{
    g_fake.calls.push_back("StartPagePrinter");
    return TRUE;
}

BOOL WINAPI fakeWrite(HANDLE, LPVOID data, DWORD length, LPDWORD written)
{
    g_fake.calls.push_back("WritePrinter");
    // Takes the length given, so zero bytes in the job are recorded too.
    g_fake.written.assign(static_cast<const char *>(data), length);
    *written = length - g_fake.writeShortBy;
    return g_fake.writeFails ? FALSE : TRUE;
}

BOOL WINAPI fakeEndPage(HANDLE)
{
    g_fake.calls.push_back("EndPagePrinter");
    return TRUE;
}

BOOL WINAPI fakeEndDoc(HANDLE)
{
    g_fake.calls.push_back("EndDocPrinter");
    return TRUE;
}

BOOL WINAPI fakeClose(HANDLE printer)
{
    g_fake.calls.push_back("ClosePrinter");
    check(printer == kPrinterHandle, "ClosePrinter on the opened printer");
    return TRUE;
}

WinspoolApi fakeApi()
{
    WinspoolApi api;
    api.enumPrinters = fakeEnumPrinters;
    api.openPrinter = fakeOpenPrinter;
    api.startDocPrinter = fakeStartDoc;
    api.startPagePrinter = fakeStartPage;
    api.writePrinter = fakeWrite;
    api.endPagePrinter = fakeEndPage;
    api.endDocPrinter = fakeEndDoc;
    api.closePrinter = fakeClose;
    return api;
}

// Compares the complete record, so an extra, missing or reordered call fails the check. An
// enumeration or a job must be the only thing run since the record was last emptied.
bool calls(std::initializer_list<const char *> expected)
{
    std::vector<std::string> wanted(expected.begin(), expected.end());
    return g_fake.calls == wanted;
}

bool writeBytes(const std::string &bytes)
{
    return WindowsRawPrinter::write(
        L"EPSON TM-T20", reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

void checkEnumeration()
{
    g_fake = FakeSpooler{};
    check(WindowsRawPrinter::printers().empty(), "a needed size of 0 gives no printers");
    check(calls({"EnumPrintersW(size)"}), "a needed size of 0 asks only once");

    g_fake = FakeSpooler{};
    g_fake.names = {L"EPSON TM-T20", L"Zebra ZD220", L"Caja \x00f1"};
    // Room for three entries and 64 characters. The names with their terminators take 13 + 12 + 7
    // = 32, so the fake does not write past the size it announced.
    g_fake.neededSize = 3 * sizeof(PRINTER_INFO_4W) + 64 * sizeof(wchar_t);
    const std::vector<std::wstring> names = WindowsRawPrinter::printers();
    check(names == g_fake.names, "names in the spooler's order");
    check(calls({"EnumPrintersW(size)", "EnumPrintersW(buffer)"}), "asked twice");

    // Only the record is emptied. Names and size stay, so the failing second call is the single
    // difference from the successful case.
    g_fake.calls.clear();
    g_fake.enumSecondCallFails = true;
    check(WindowsRawPrinter::printers().empty(), "a failed second call gives no printers");
}

void checkJobs()
{
    // The explicit length carries the string past the zero at its tenth byte; built from the
    // literal alone it would stop after nine.
    const std::string bytes("\x1b@Ticket\n\x00\xff\x1dV\x42\x00", 14);

    g_fake = FakeSpooler{};
    check(writeBytes(bytes), "a complete job succeeds");
    check(calls({"OpenPrinterW", "StartDocPrinterW", "StartPagePrinter", "WritePrinter",
                 "EndPagePrinter", "EndDocPrinter", "ClosePrinter"}),
          "one document of one page, written once");
    check(g_fake.openedName == L"EPSON TM-T20", "the queue name as UTF-16");
    check(g_fake.docLevel == 1, "DOC_INFO_1");
    check(g_fake.documentName == L"Ticket Velmora", "document name");
    check(g_fake.dataType == L"RAW", "RAW data");
    check(g_fake.outputFileNull, "no output file");
    check(g_fake.written == bytes, "the bytes unchanged");

    g_fake = FakeSpooler{};
    // All 14 bytes are handed over and 13 are reported written, with the call itself returning
    // TRUE.
    g_fake.writeShortBy = 1;
    check(!writeBytes(bytes), "a short write fails although the call succeeded");
    check(calls({"OpenPrinterW", "StartDocPrinterW", "StartPagePrinter", "WritePrinter",
                 "EndPagePrinter", "EndDocPrinter", "ClosePrinter"}),
          "a short write still ends the document");

    g_fake = FakeSpooler{};
    g_fake.writeFails = true;
    check(!writeBytes(bytes), "a failed write fails");

    // A failed open gives no handle, so there is nothing to close.
    g_fake = FakeSpooler{};
    g_fake.openFails = true;
    check(!writeBytes(bytes), "a printer that does not open fails");
    check(calls({"OpenPrinterW"}), "nothing after a failed open");

    // The printer is open but no document exists: the handle has to be closed, and ending a page
    // or document would be wrong.
    g_fake = FakeSpooler{};
    g_fake.startDocResult = 0;
    check(!writeBytes(bytes), "a document that does not start fails");
    check(calls({"OpenPrinterW", "StartDocPrinterW", "ClosePrinter"}),
          "a document that does not start closes the printer only");
}

void checkRealSpooler()
{
    // A null pointer puts the real spooler functions back, so this has to come after the checks
    // that rely on the fakes.
    WindowsRawPrinter::setApiForTests(nullptr);
    // Whatever Wine's spooler lists, it answers; an unknown queue takes no job.
    const std::vector<std::wstring> names = WindowsRawPrinter::printers();
    std::printf("winspool.drv lists %u printer(s)\n", static_cast<unsigned>(names.size()));
    check(!writeBytes("x"), "a queue that is not installed takes no job");
    (void)names;
}

} // namespace

int main()
{
    // Handed over by address, so it has to live as long as the fakes are in use; as a local of
    // main it does.
    const WinspoolApi api = fakeApi();
    WindowsRawPrinter::setApiForTests(&api);
    checkEnumeration();
    checkJobs();
    checkRealSpooler();
    // The success text has no placeholder; printf evaluates the extra argument and ignores it.
    std::printf(g_failures == 0 ? "all spooler checks passed\n" : "%d check(s) failed\n",
                g_failures);
    return g_failures == 0 ? 0 : 1;
}
