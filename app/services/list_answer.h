#pragma once

#include <vector>

#include "platform/core/json.h"

// The list of an answer of the online modules: "resultados", else "results" (where a bare list
// answer arrives), else empty. Every element must be an object (JsonTypeError otherwise).
std::vector<Json> listAnswerObjects(const Json &answer);
