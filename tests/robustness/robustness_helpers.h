#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QByteArray>

#include "platform/core/json.h"

// The standing robustness test: every reader of outside input gets its valid seeds, then a few
// thousand broken documents made from them (tests/support/json_mutator.h), and must answer each
// with a result or with one of the project's own errors. Any other exception is reported with
// the document; a crash or a sanitizer report ends the run.
//
// A new reader is one more row in a table of readers (one test per row):
//
//   {"tax", {R"({"uid":"t1","nombre":"IVA","porcentaje":16})"},
//    [](const QByteArray &text) { Tax::fromJson(robustness::serverJson(text)).toJson(); }},
namespace robustness {

inline constexpr int kDocuments = 3000;

struct Reader
{
    std::string name; // letters, digits and underscores: it names the test
    std::vector<QByteArray> seeds;
    // Reads one document; throws the project's own error when it refuses it.
    std::function<void(const QByteArray &)> read;
    int documents = kDocuments;
    bool binary = false; // only byte changes, for documents that are not JSON
};

struct Outcome
{
    int read = 0;
    int refused = 0;
    std::vector<std::string> faults; // the first few, each with its document
};

// The seeds (each must be read), then `reader.documents` broken documents, mutated from a seed
// of the reader's own name so that every run feeds the same documents.
Outcome feed(const Reader &reader);

// Text as the readers of server answers take it.
Json serverJson(const QByteArray &text);

// Test names and failure messages show the reader's name.
inline void PrintTo(const Reader &reader, std::ostream *os)
{
    *os << reader.name;
}

} // namespace robustness
