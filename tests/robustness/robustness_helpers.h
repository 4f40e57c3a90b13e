#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QByteArray>
#include <QStringList>

#include "platform/core/json.h"
#include "platform/core/shown_text.h"

class QWidget;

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

// A text longer than any screen shows and any number is written with.
inline constexpr qsizetype kLongText = 200000;

// One document of longTextDocuments: where the long text is, and the document.
struct LongTextDocument
{
    std::string where; // the path of the value replaced, "/detalles/0/nombre"
    QByteArray text;
};

// The seed once per text or number in it, that value replaced by a text of kLongText
// characters: words for a text ("palabra palabra …"), digits for a number ("1.000…", which
// would read as 1).
std::vector<LongTextDocument> longTextDocuments(const QByteArray &seed);

// The texts a widget and its children lay out: labels, badges, buttons, line and text edits.
QStringList laidOutTexts(const QWidget &root);
// Every text (string leaf) of a JSON value, but those under the keys `notShown` (codes the
// screens map to their own words, addresses of pictures).
QStringList textsOf(const Json &value, const std::vector<std::string> &notShown = {});

// A reader of an answer whose texts reach the screens, for feedLongTexts: it reads a document as
// the application does and answers the texts that reach the screens, or throws the project's
// own error when it refuses the document.
struct ShownReader
{
    std::string name; // letters, digits and underscores: it names the test
    QByteArray seed;
    std::function<QStringList(const QByteArray &)> shown;
    // What the screens may get: a text cut where it was read, or a few of them in one label.
    qsizetype bound = kShownTextLimit;
};

inline void PrintTo(const ShownReader &reader, std::ostream *os)
{
    *os << reader.name;
}

// Feeds each of longTextDocuments(seed) to `shown`, which reads it as the application does and
// answers the texts that reach the screens, or throws the project's own error when it refuses
// the document. A fault is any other exception, and any text answered longer than `bound`: it
// was neither cut nor refused where it was read.
Outcome feedLongTexts(const QByteArray &seed,
                      const std::function<QStringList(const QByteArray &)> &shown, qsizetype bound);
// feedLongTexts of the reader, its faults reported as failures of the running test; some of
// the documents must be read (texts cut rather than every document refused).
void expectCutOrRefused(const ShownReader &reader);

// Test names and failure messages show the reader's name.
inline void PrintTo(const Reader &reader, std::ostream *os)
{
    *os << reader.name;
}

} // namespace robustness
