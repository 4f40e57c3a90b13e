#pragma once

#include <string>
#include <vector>

// UTF-16 to UTF-8; "" for a null input or a text that cannot be converted (an unpaired
// surrogate).
std::string Utf16ToUtf8(const wchar_t *text);

// Splits a command line as the shell does and drops the program path; every argument keeps its
// position, one that cannot be converted becoming "". Empty when the line cannot be split.
std::vector<std::string> SplitEntrypointArguments(const wchar_t *commandLine);

// The process's own command line, split as above.
std::vector<std::string> CollectEntrypointArguments();
