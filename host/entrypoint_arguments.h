#pragma once

#include <string>
#include <string_view>
#include <vector>

// The arguments handed to the application: without the program path, in UTF-8; an argument that
// is not valid UTF-8 becomes "" so that every other keeps its position.
std::vector<std::string> CollectEntrypointArguments(int argc, const char *const *argv);

bool isValidUtf8(std::string_view text);
