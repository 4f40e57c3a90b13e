#pragma once

// The update installer's Windows steps, free of Qt so that they can be cross-compiled and
// checked under Wine on their own.

#include <string>
#include <vector>

enum class InstallerStart {
    started,     // verified and started
    notVerified, // missing, unsigned, untrusted or signed by someone else: not started
    notStarted,  // verified, but the process could not be made
};

// Opens the installer so that nobody can write, rename or delete it while it is held, checks
// its Authenticode signature through that handle (the system must trust it and the signer's
// name must equal `publisher`), then starts the very file behind the handle with `arguments`
// and lets it go. Never looks the file up by name a second time.
InstallerStart VerifyAndStartInstaller(const std::wstring &path, const std::wstring &publisher,
                                       const std::vector<std::wstring> &arguments);

// The steps, for the checks. `file` is a HANDLE opened by OpenInstallerFile.
void *OpenInstallerFile(const std::wstring &path); // null when it cannot be opened
void CloseInstallerFile(void *file);
bool VerifyInstallerSignature(void *file, const std::wstring &path, const std::wstring &publisher);
bool StartInstallerFile(void *file, const std::vector<std::wstring> &arguments);

// One argument of a Windows command line, quoted the way CommandLineToArgvW reads it back.
std::wstring QuoteWindowsArgument(const std::wstring &argument);
