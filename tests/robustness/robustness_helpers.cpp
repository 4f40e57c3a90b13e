/*
 * Runs a reader over many documents and sorts each outcome into read, refused or fault. Two
 * runners share that bookkeeping: feed takes broken documents from a mutator seeded with the
 * reader's name, and feedLongTexts takes copies of one document, each with a single value made
 * huge. Both silence Qt's message handler while they run and use failureOf to tell the project's
 * own errors from other exceptions. The collectors of texts, from a JSON value or from a widget
 * tree, give callers the strings to measure against a bound.
 */
#include "robustness_helpers.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <stdexcept>
#include <typeinfo>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QtGlobal>

#include "app/repositories/inventory_operation_exception.h"
#include "app/widgets/pos/pos_text.h"
#include "app/widgets/products/elided_label.h"
#include "app/widgets/ui/app_badge.h"
#include "app/services/api_exception.h"
#include "platform/secure_store/secure_store.h"
#include "platform/store/local_store_error.h"
#include "tests/support/json_mutator.h"

namespace robustness {

namespace {

// The counters go on past this limit; only the recorded messages stop, so a reader that fails on
// thousands of documents still gives a short report.
constexpr std::size_t kFaultsKept = 5;

// The project's own errors: a refusal. Anything else that escapes a reader is a fault.
struct Failure
{
    bool fault = false;
    std::string text;
};

// Rethrows the stored exception so that the catch clauses can sort it by type. They are tried in
// order, so the named types must stay ahead of std::exception, which would otherwise take those
// derived from it and turn a refusal into a fault.
Failure failureOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const JsonTypeError &e) {
        return {false, e.what()};
    } catch (const NumberFormatError &e) {
        return {false, e.what()};
    } catch (const ApiException &e) {
        return {false, e.what()};
    } catch (const LocalStoreError &e) {
        return {false, e.what()};
    } catch (const SecureStoreError &e) {
        return {false, e.what()};
    } catch (const InventoryOperationException &e) {
        return {false, e.what()};
    } catch (const std::invalid_argument &e) {
        return {false, e.what()}; // the date reader's format error
    } catch (const std::exception &other) {
        // what() alone may not tell which exception escaped; typeid on a reference to a
        // polymorphic type gives the dynamic one.
        return {true, std::string(typeid(other).name()) + ": " + other.what()};
    } catch (...) {
        return {true, "an exception of no standard type"};
    }
}

// The result depends on the bytes of the name alone, whereas std::hash may differ between standard
// libraries. Renaming a reader therefore changes the documents it gets.
std::uint64_t seedOf(const std::string &name)
{
    std::uint64_t hash = 14695981039346656037ULL; // FNV-1a
    // The cast keeps bytes above 0x7f from being sign-extended where char is signed, which would
    // alter the upper bits of the hash.
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return hash;
}

// Printable, short: enough to rebuild the document by hand.
std::string shown(const QByteArray &document)
{
    // The cut is made on the raw bytes, before escaping, so the output can be about four times as
    // long: the one byte 0xc3 becomes the four characters \xc3.
    constexpr qsizetype kShown = 300;
    QByteArray out;
    for (const char c : document.left(kShown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f)
            out += c;
        else
            out += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
    }
    if (document.size() > kShown)
        out += "... (" + QByteArray::number(document.size()) + " bytes)";
    return out.toStdString();
}

// Readers log what they refuse; thousands of lines of it hide the result.
void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

// Seeds and mutated documents share the two counters, so read + refused is seeds.size() +
// documents. A refused seed is a fault whatever the exception, a refused mutation only when the
// error is not the project's. The seeds must not be empty while documents is above zero, since
// each mutation starts from one of them.
Outcome feed(const Reader &reader)
{
    Outcome outcome;
    // The handler is global to the process, so the previous one is put back at the end; what a
    // reader throws is caught in tryOne and does not skip that.
    const QtMessageHandler previous = qInstallMessageHandler(dropMessage);
    const auto note = [&outcome](std::string text) {
        if (outcome.faults.size() < kFaultsKept)
            outcome.faults.push_back(std::move(text));
    };
    // Answers the refusal, if any.
    const auto tryOne = [&](const QByteArray &document) -> std::optional<Failure> {
        try {
            reader.read(document);
            ++outcome.read;
            return std::nullopt;
        } catch (...) {
            ++outcome.refused;
            return failureOf(std::current_exception());
        }
    };

    for (std::size_t i = 0; i < reader.seeds.size(); ++i) {
        if (const auto failure = tryOne(reader.seeds[i]))
            note("seed " + std::to_string(i) +
                 " was refused (seeds must be read): " + failure->text);
    }
    // One mutator serves the whole loop, so document i follows from the draws made before it and
    // cannot be had on its own from its number.
    JsonMutator mutator(seedOf(reader.name));
    for (int i = 0; i < reader.documents; ++i) {
        const QByteArray &seed = reader.seeds[mutator.below(reader.seeds.size())];
        const QByteArray document =
            reader.binary ? mutator.mutateBytes(seed) : mutator.mutate(seed);
        if (const auto failure = tryOne(document); failure && failure->fault)
            note("document " + std::to_string(i) + " gave " + failure->text +
                 "\n  document: " + shown(document));
    }
    qInstallMessageHandler(previous);
    return outcome;
}

Json serverJson(const QByteArray &text)
{
    return json::parse(text, json::limits::serverAnswer);
}

std::vector<LongTextDocument> longTextDocuments(const QByteArray &seed)
{
    // Built once, as each call uses the same text. The word has 8 characters, so 200000 takes
    // exactly 25000 of them; resize trims only if kLongText stops being a multiple of 8.
    static const std::string words = [] {
        std::string out;
        while (out.size() < std::size_t(kLongText))
            out += "palabra ";
        out.resize(std::size_t(kLongText));
        return out;
    }();
    // The "1." takes two characters, so the zeros are two fewer and the text is as long as
    // `words`.
    static const std::string digits = "1." + std::string(std::size_t(kLongText) - 2, '0');

    const Json document = json::parse(seed, json::limits::serverAnswer);
    // The paths of the texts and numbers, in document order.
    std::vector<Json::json_pointer> leaves;
    // A std::function, because the lambda has to call itself by name. Booleans and nulls fall
    // through and get no document of their own.
    const std::function<void(const Json &, const Json::json_pointer &)> walk =
        [&](const Json &value, const Json::json_pointer &at) {
            if (value.is_object()) {
                for (auto it = value.begin(); it != value.end(); ++it)
                    walk(it.value(), at / it.key());
            } else if (value.is_array()) {
                for (std::size_t i = 0; i < value.size(); ++i)
                    walk(value[i], at / i);
            } else if (value.is_string() || value.is_number()) {
                leaves.push_back(at);
            }
        };
    walk(document, Json::json_pointer());

    std::vector<LongTextDocument> out;
    // The documents are all held at once: a seed with 40 texts and numbers takes about 8 MB.
    out.reserve(leaves.size());
    for (const Json::json_pointer &at : leaves) {
        // A fresh copy each time keeps the other values as in the seed, so a fault points to one
        // path. A number gives way to a JSON string, not to a longer number: 900 becomes "1.000…".
        Json changed = document;
        changed[at] = changed[at].is_string() ? words : digits;
        out.push_back({at.to_string(), QByteArray::fromStdString(changed.dump())});
    }
    return out;
}

// A key in `notShown` drops the whole subtree under it, at any depth, not only a string directly
// under it.
QStringList textsOf(const Json &value, const std::vector<std::string> &notShown)
{
    QStringList out;
    const std::function<void(const Json &)> walk = [&](const Json &at) {
        if (at.is_string()) {
            out << json::toQString(at);
        } else if (at.is_object()) {
            for (auto it = at.begin(); it != at.end(); ++it) {
                if (std::find(notShown.begin(), notShown.end(), it.key()) == notShown.end())
                    walk(it.value());
            }
        } else if (at.is_array()) {
            for (const Json &element : at)
                walk(element);
        }
    };
    walk(value);
    return out;
}

Outcome feedLongTexts(const QByteArray &seed,
                      const std::function<QStringList(const QByteArray &)> &read,
                      const qsizetype bound)
{
    Outcome outcome;
    const QtMessageHandler previous = qInstallMessageHandler(dropMessage);
    for (const LongTextDocument &document : longTextDocuments(seed)) {
        try {
            const QStringList texts = read(document.text);
            // A document counts as read even when one of its texts turns out too long, and it may
            // add several faults. A text of exactly `bound` characters passes.
            ++outcome.read;
            for (const QString &text : texts) {
                if (text.size() > bound && outcome.faults.size() < kFaultsKept)
                    outcome.faults.push_back(
                        "a text of " + std::to_string(text.size()) + " characters from " +
                        document.where + " reached the screen: " + shown(text.left(60).toUtf8()));
            }
        } catch (...) {
            ++outcome.refused;
            const Failure failure = failureOf(std::current_exception());
            if (failure.fault && outcome.faults.size() < kFaultsKept)
                outcome.faults.push_back(document.where + " gave " + failure.text);
        }
    }
    qInstallMessageHandler(previous);
    return outcome;
}

void expectCutOrRefused(const ShownReader &reader)
{
    const Outcome outcome = feedLongTexts(reader.seed, reader.shown, reader.bound);
    for (const std::string &fault : outcome.faults)
        ADD_FAILURE() << reader.name << ": " << fault;
    // Refusals of the project's own kind give no fault, so without this a reader that refuses
    // every document would pass.
    EXPECT_GT(outcome.read, 0) << reader.name;
}

// findChildren goes down the whole tree but leaves out the root, which is why the root is added on
// its own. Visibility is not asked for, so hidden widgets count too; a widget of another type adds
// nothing.
QStringList laidOutTexts(const QWidget &root)
{
    QStringList out;
    const auto add = [&out](const QWidget *widget) {
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            out << label->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            out << button->text();
        else if (const auto *line = qobject_cast<const QLineEdit *>(widget))
            out << line->text() << line->placeholderText();
        else if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
            out << plain->toPlainText();
        else if (const auto *rich = qobject_cast<const QTextEdit *>(widget))
            out << rich->toPlainText();
        else if (const auto *badge = qobject_cast<const AppBadge *>(widget))
            out << badge->label();
        else if (const auto *pos = qobject_cast<const PosText *>(widget))
            out << pos->text();
        else if (const auto *elided = qobject_cast<const ElidedLabel *>(widget))
            out << elided->text();
    };
    add(&root);
    for (const QWidget *child : root.findChildren<const QWidget *>())
        add(child);
    return out;
}

} // namespace robustness
