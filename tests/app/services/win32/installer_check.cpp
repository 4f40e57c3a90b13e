// Checks of the update installer's Windows steps, cross-compiled with mingw-w64 and run under
// Wine by run_under_wine.sh:
//   installer_check.exe <folder> <trusted cert .der>...
// The folder holds fake installers: unsigned.exe, signed.exe (by "Velmora Pruebas"),
// other.exe (by "Otro Editor") and tampered.exe (signed.exe with one byte changed).
#include <cstdio>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wincrypt.h>

#include "app/services/win32/installer_win32.h"

namespace {

// The signer of signed.exe. The check that passes only "Velmora" relies on this name being longer
// than that prefix.
const std::wstring kPublisher = L"Velmora Pruebas";
// The order matters: the last check in main() compares the end of the command line with these
// four, joined by single blanks.
const std::vector<std::wstring> kArguments = {L"/VERYSILENT", L"/SUPPRESSMSGBOXES", L"/NORESTART",
                                              L"/CLOSEAPPLICATIONS"};
// Raised by check() and read at the end of main() to choose the exit code.
int g_failures = 0;

// Prints the outcome and carries on after a failure, so one run reports on all the steps.
void check(bool condition, const char *what)
{
    std::printf("%s: %s\n", condition ? "ok" : "FAILED", what);
    if (!condition)
        ++g_failures;
}

// Turns UTF-8 into UTF-16. A length of -1 makes the size include the closing null, so "abc" gives
// 4 and the string gets 3 characters. Text that cannot be converted gives an empty string.
std::wstring widen(const char *text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(size_t(size > 0 ? size - 1 : 0), L'\0');
    if (size > 1)
        MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), size);
    return out;
}

bool exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The command line the fake installer wrote, waiting up to 10 s for it.
std::wstring startedWith(const std::wstring &installer)
{
    // The marker's name must match the one fake_installer.cpp writes beside itself.
    const std::wstring marker = installer + L".args";
    for (int i = 0; i < 100 && !exists(marker); ++i)
        Sleep(100);
    // The marker exists from the moment it is created, before its text is written, and the fake
    // installer shares it with no one while it is open. This pause lets it finish and close the
    // file.
    Sleep(200);
    HANDLE in = CreateFileW(marker.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return {};
    std::wstring text(4096, L'\0');
    DWORD read = 0;
    ReadFile(in, text.data(), DWORD(text.size() * sizeof(wchar_t)), &read, nullptr);
    CloseHandle(in);
    // ReadFile counts bytes and wchar_t takes two on Windows, so 120 bytes read become 60
    // characters.
    text.resize(read / sizeof(wchar_t));
    return text;
}

// Adds a DER certificate to the current user's trusted roots. Once a signer's certificate is
// trusted, its installer can be refused only for another reason, such as the publisher's name.
bool trust(const char *derPath)
{
    HANDLE in = CreateFileA(derPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return false;
    std::vector<BYTE> der(8192);
    DWORD read = 0;
    ReadFile(in, der.data(), DWORD(der.size()), &read, nullptr);
    CloseHandle(in);
    HCERTSTORE root =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (!root)
        return false;
    // Replacing an existing entry lets the check run again where the certificate was already
    // added.
    const BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), read,
                                                        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(root, 0);
    return added;
}

// On a Windows command line a backslash is special only before a quote. Those inside a path
// therefore stay single, while one at the end of a quoted argument is doubled, or it would escape
// the closing quote.
void checkQuoting()
{
    check(QuoteWindowsArgument(L"/VERYSILENT") == L"/VERYSILENT", "plain argument unquoted");
    // Unquoted, an empty argument would vanish from the command line.
    check(QuoteWindowsArgument(L"") == L"\"\"", "empty argument quoted");
    check(QuoteWindowsArgument(L"C:\\Mis Archivos\\a.exe") == L"\"C:\\Mis Archivos\\a.exe\"",
          "blank quoted");
    check(QuoteWindowsArgument(L"a\"b") == L"\"a\\\"b\"", "quote escaped");
    check(QuoteWindowsArgument(L"C:\\dir x\\") == L"\"C:\\dir x\\\\\"",
          "trailing backslash doubled before the closing quote");
}

} // namespace

// The order is fixed: certificates are trusted first, refusals are checked while no installer has
// run, and the valid installer starts last. Exits with 0 when all checks pass, 1 when one fails
// and 2 on wrong usage.
int main(int argc, char **argv)
{
    if (argc < 3) {
        std::printf("usage: installer_check <folder> <trusted cert .der>...\n");
        return 2;
    }
    const std::wstring folder = widen(argv[1]);
    for (int i = 2; i < argc; ++i)
        check(trust(argv[i]), "test certificate added to the trusted roots");
    checkQuoting();

    const std::wstring unsignedFile = folder + L"\\unsigned.exe";
    const std::wstring otherFile = folder + L"\\other.exe";
    const std::wstring tamperedFile = folder + L"\\tampered.exe";
    const std::wstring signedFile = folder + L"\\signed.exe";

    check(VerifyAndStartInstaller(folder + L"\\missing.exe", kPublisher, kArguments) ==
              InstallerStart::notVerified,
          "a missing installer is refused");
    check(VerifyAndStartInstaller(unsignedFile, kPublisher, kArguments) ==
              InstallerStart::notVerified,
          "an unsigned installer is refused");
    check(VerifyAndStartInstaller(otherFile, kPublisher, kArguments) == InstallerStart::notVerified,
          "an installer signed by another publisher is refused");
    check(VerifyAndStartInstaller(tamperedFile, kPublisher, kArguments) ==
              InstallerStart::notVerified,
          "an installer changed after signing is refused");
    // The same file is accepted further down under its full publisher name, so only the shortened
    // name can cause this refusal.
    check(VerifyAndStartInstaller(signedFile, L"Velmora", kArguments) ==
              InstallerStart::notVerified,
          "the publisher must match whole, not as a prefix");
    // Gives an installer started by mistake time to leave its marker. This has to come before the
    // valid start, which creates signed.exe.args.
    Sleep(1000);
    check(!exists(unsignedFile + L".args") && !exists(otherFile + L".args") &&
              !exists(tamperedFile + L".args") && !exists(signedFile + L".args"),
          "no refused installer ran");

    // While it is held, the verified file can be neither rewritten nor renamed nor deleted.
    void *held = OpenInstallerFile(signedFile);
    check(held != nullptr, "the signed installer opens");
    // The request itself allows other readers, so it is the held handle that has to turn the
    // writer away.
    HANDLE writer = CreateFileW(signedFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    check(writer == INVALID_HANDLE_VALUE, "no one can open it for writing while it is held");
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
    check(!MoveFileW(signedFile.c_str(), (folder + L"\\moved.exe").c_str()),
          "no one can rename it while it is held");
    check(!DeleteFileW(signedFile.c_str()), "no one can delete it while it is held");
    CloseInstallerFile(held);

    check(VerifyAndStartInstaller(signedFile, kPublisher, kArguments) == InstallerStart::started,
          "the installer signed by the publisher is started");
    const std::wstring line = startedWith(signedFile);
    check(!line.empty(), "the installer ran");
    // The expected ending is 60 characters long: 12, 18, 11 and 19 for the four arguments, each
    // with its leading blank. Requiring more than 60 means something, the program's path, stands
    // before them.
    check(line.size() > 60 &&
              line.compare(line.size() - 60, 60,
                           L" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS") == 0,
          "with the four silent-install arguments, in order");

    std::printf("%s\n",
                g_failures == 0 ? "all installer checks passed" : "installer checks failed");
    return g_failures == 0 ? 0 : 1;
}
