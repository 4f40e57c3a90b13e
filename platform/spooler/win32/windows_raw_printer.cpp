/*
 * Lists print queues and sends raw jobs through functions looked up in winspool.drv at run time.
 * Both public operations first ask api() for a table of function pointers, either the test one or
 * the library's, and give up with an empty list or false when it has a gap. A job then runs in a
 * fixed order: open the printer, start the document, start the page, write; a scope guard undoes
 * those steps in reverse on return.
 */
#include "platform/spooler/win32/windows_raw_printer.h"

#include <cstring>
#include <limits>

namespace {

const WinspoolApi *g_testApi = nullptr;

template <typename Fn> Fn bindSpoolerFunction(HMODULE library, const char *name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void *>(::GetProcAddress(library, name)));
}

const WinspoolApi &libraryApi()
{
    // Bound once, on the first call, and kept: a failed load is not tried again. The library is
    // never freed, so the pointers stay valid.
    static const WinspoolApi bound = [] {
        WinspoolApi api;
        HMODULE library = ::LoadLibraryW(L"winspool.drv");
        // Every pointer is still null here, so complete() is false and api() answers null.
        if (!library)
            return api;
        api.enumPrinters =
            bindSpoolerFunction<WinspoolApi::EnumPrintersWFn>(library, "EnumPrintersW");
        api.openPrinter = bindSpoolerFunction<WinspoolApi::OpenPrinterWFn>(library, "OpenPrinterW");
        api.startDocPrinter =
            bindSpoolerFunction<WinspoolApi::StartDocPrinterWFn>(library, "StartDocPrinterW");
        api.startPagePrinter =
            bindSpoolerFunction<WinspoolApi::HandleFn>(library, "StartPagePrinter");
        api.writePrinter =
            bindSpoolerFunction<WinspoolApi::WritePrinterFn>(library, "WritePrinter");
        api.endPagePrinter = bindSpoolerFunction<WinspoolApi::HandleFn>(library, "EndPagePrinter");
        api.endDocPrinter = bindSpoolerFunction<WinspoolApi::HandleFn>(library, "EndDocPrinter");
        api.closePrinter = bindSpoolerFunction<WinspoolApi::HandleFn>(library, "ClosePrinter");
        return api;
    }();
    return bound;
}

// Ends the document and closes the printer whatever happens after the document started.
class SpoolerDocument final
{
public:
    SpoolerDocument(const WinspoolApi &api, HANDLE printer) : m_api(api), m_printer(printer) {}
    ~SpoolerDocument()
    {
        // Reverse order of the calls that started them; the handle goes last because the other two
        // calls need it.
        if (m_pageStarted)
            m_api.endPagePrinter(m_printer);
        m_api.endDocPrinter(m_printer);
        m_api.closePrinter(m_printer);
    }
    SpoolerDocument(const SpoolerDocument &) = delete;
    SpoolerDocument &operator=(const SpoolerDocument &) = delete;

    void pageStarted() { m_pageStarted = true; }

private:
    const WinspoolApi &m_api;
    HANDLE m_printer;
    bool m_pageStarted = false;
};

} // namespace

bool WinspoolApi::complete() const
{
    return enumPrinters && openPrinter && startDocPrinter && startPagePrinter && writePrinter &&
           endPagePrinter && endDocPrinter && closePrinter;
}

void WindowsRawPrinter::setApiForTests(const WinspoolApi *api)
{
    g_testApi = api;
}

const WinspoolApi *WindowsRawPrinter::api()
{
    // Completeness is tested on each call and covers a test table too, so callers need no null
    // check per function.
    const WinspoolApi &api = g_testApi ? *g_testApi : libraryApi();
    return api.complete() ? &api : nullptr;
}

std::vector<std::wstring> WindowsRawPrinter::printers()
{
    std::vector<std::wstring> names;
    const WinspoolApi *spooler = api();
    if (!spooler)
        return names;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD count = 0;
    // Called without a buffer only to learn the size in bytes, so its result is ignored.
    spooler->enumPrinters(flags, nullptr, 4, nullptr, 0, &needed, &count);
    if (needed == 0)
        return names;
    // PRINTER_INFO_4W holds pointers: the buffer is aligned for them.
    std::vector<PRINTER_INFO_4W> buffer(needed / sizeof(PRINTER_INFO_4W) + 1);
    // The division rounds down, hence the extra element: with 24-byte elements, 100 needed bytes
    // give 4 + 1 elements, so 120 bytes are offered.
    const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(PRINTER_INFO_4W));
    if (!spooler->enumPrinters(flags, nullptr, 4, reinterpret_cast<LPBYTE>(buffer.data()), size,
                               &needed, &count))
        return names;
    names.reserve(count);
    for (DWORD i = 0; i < count && i < buffer.size(); ++i)
        names.emplace_back(buffer[i].pPrinterName ? buffer[i].pPrinterName : L"");
    return names;
}

bool WindowsRawPrinter::write(const std::wstring &queue, const unsigned char *bytes,
                              const std::size_t length)
{
    const WinspoolApi *spooler = api();
    // WritePrinter counts in a 32-bit DWORD: a length above 4294967295 would be cut by the cast
    // below, so it is refused before anything is opened.
    if (!spooler || length > std::numeric_limits<DWORD>::max())
        return false;
    std::wstring name = queue;
    HANDLE printer = nullptr;
    if (!spooler->openPrinter(name.data(), &printer, nullptr))
        return false;

    // `info` takes non-const pointers, so the constants are copied into strings that outlive the
    // call.
    std::wstring documentName = kDocumentName;
    std::wstring dataType = kDataType;
    DOC_INFO_1W info{};
    info.pDocName = documentName.data();
    info.pOutputFile = nullptr;
    info.pDatatype = dataType.data();
    // No document exists yet, so only the handle is released; the guard would also end a document.
    if (spooler->startDocPrinter(printer, 1, reinterpret_cast<LPBYTE>(&info)) == 0) {
        spooler->closePrinter(printer);
        return false;
    }
    SpoolerDocument document(*spooler, printer);
    spooler->startPagePrinter(printer);
    document.pageStarted();
    // The spooler may keep the pointer for the length of the call only.
    std::vector<unsigned char> data(bytes, bytes + length);
    DWORD written = 0;
    const BOOL ok = spooler->writePrinter(printer, data.empty() ? nullptr : data.data(),
                                          static_cast<DWORD>(length), &written);
    return ok && written == length;
}
