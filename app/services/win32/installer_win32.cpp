/*
 * Starts an update installer only after its signature has been checked, keeping one open handle
 * from the check to the launch. The file is opened with a sharing mode that blocks changes, the
 * handle goes to the trust check, and the path to run is then read back from that same handle. The
 * handle must stay open until the process exists, since it is what ties the checked bytes to the
 * started ones. Failures come back as false, null or empty values, which the last function turns
 * into one of three results.
 */
#include "app/services/win32/installer_win32.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// Order matters: wintrust.h needs wincrypt.h, softpub.h needs both.
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>

namespace {

// The signer's simple display name of a verified file; empty when it cannot be read.
std::wstring InstallerSignerName(HANDLE stateData)
{
    // Valid only between the verify call and the close call of WinVerifyTrust: the provider data
    // belongs to that state, so nothing here is freed.
    CRYPT_PROVIDER_DATA *provider = WTHelperProvDataFromStateData(stateData);
    if (!provider)
        return {};
    CRYPT_PROVIDER_SGNR *signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (!signer)
        return {};
    // Index 0 of the chain is the signer's own certificate; higher indexes lead towards the root.
    CRYPT_PROVIDER_CERT *cert = WTHelperGetProvCertFromChain(signer, 0);
    if (!cert || !cert->pCert)
        return {};
    // The first call only measures. The count includes the closing null, so 1 means an empty name.
    const DWORD size =
        CertGetNameStringW(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    if (size <= 1)
        return {};
    std::wstring name(size, L'\0');
    CertGetNameStringW(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), size);
    name.resize(size - 1);
    return name;
}

// The path of the open file, without the "\\?\" prefix when it names a drive or a share.
std::wstring InstallerPathOf(HANDLE file)
{
    // With no buffer the call answers the size needed, closing null included; with a large enough
    // one it answers the length without it. A second result that is not below the first means the
    // path did not fit.
    const DWORD size = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED);
    if (size == 0)
        return {};
    std::wstring path(size, L'\0');
    const DWORD written = GetFinalPathNameByHandleW(file, path.data(), size, FILE_NAME_NORMALIZED);
    if (written == 0 || written >= size)
        return {};
    path.resize(written);
    // The prefix is 8 characters long: "\\?\UNC\server\share" becomes "\\server\share".
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return L"\\\\" + path.substr(8);
    // In "\\?\C:\x" the colon is at index 5, and cutting 4 characters leaves "C:\x". Other forms,
    // such as a volume named by its GUID, keep the prefix because they do not resolve without it.
    if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() > 6 && path[5] == L':')
        return path.substr(4);
    return path;
}

} // namespace

std::wstring QuoteWindowsArgument(const std::wstring &argument)
{
    // An empty argument must still be quoted, as "" on the command line, or it would vanish and
    // shift the ones after it.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    // Backslashes are held back until the next character is known, because they are special only
    // in front of a quote.
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A run of n backslashes before a quote becomes 2n+1: the pairs read back as n backslashes
        // and the odd one escapes the quote. One backslash and a quote thus come out as three
        // backslashes and a quote.
        if (c == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

void *OpenInstallerFile(const std::wstring &path)
{
    // Shared for reading only: no one may write, rename or delete it while it is held.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

void CloseInstallerFile(void *file)
{
    if (file)
        CloseHandle(static_cast<HANDLE>(file));
}

bool VerifyInstallerSignature(void *file, const std::wstring &path, const std::wstring &publisher)
{
    // An unreadable signer name comes back empty, so an empty publisher would match it; it is
    // refused up front.
    if (!file || publisher.empty())
        return false;
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = path.c_str();
    fileInfo.hFile = static_cast<HANDLE>(file);

    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const HWND noWindow = static_cast<HWND>(INVALID_HANDLE_VALUE);
    const LONG status = WinVerifyTrust(noWindow, &action, &data);
    // The name is read only once trust is established, and before the close call below releases
    // the state. The comparison is exact, case included.
    const bool verified =
        status == ERROR_SUCCESS && InstallerSignerName(data.hWVTStateData) == publisher;
    // The close call runs for failed checks too, since the verify call may have allocated state
    // either way.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(noWindow, &action, &data);
    return verified;
}

bool StartInstallerFile(void *file, const std::vector<std::wstring> &arguments)
{
    if (!file)
        return false;
    const std::wstring program = InstallerPathOf(static_cast<HANDLE>(file));
    if (program.empty())
        return false;
    // The program comes first because the started process reads its first argument as its own
    // name. CreateProcessW may write into this buffer, so the string cannot be const.
    std::wstring commandLine = QuoteWindowsArgument(program);
    for (const std::wstring &argument : arguments)
        commandLine += L' ' + QuoteWindowsArgument(argument);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // The handle is still held: the name resolves to the file that was verified.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return false;
    // Closing these handles does not stop the installer; it only gives up this process's
    // references to it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

InstallerStart VerifyAndStartInstaller(const std::wstring &path, const std::wstring &publisher,
                                       const std::vector<std::wstring> &arguments)
{
    void *file = OpenInstallerFile(path);
    if (!file)
        return InstallerStart::notVerified;
    InstallerStart result = InstallerStart::notVerified;
    if (VerifyInstallerSignature(file, path, publisher))
        result = StartInstallerFile(file, arguments) ? InstallerStart::started
                                                     : InstallerStart::notStarted;
    CloseInstallerFile(file);
    return result;
}
