#include "robustness_helpers.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <stdexcept>
#include <typeinfo>

#include <QtGlobal>

#include "app/repositories/inventory_operation_exception.h"
#include "app/services/api_exception.h"
#include "platform/secure_store/secure_store.h"
#include "platform/store/local_store_error.h"
#include "tests/support/json_mutator.h"

namespace robustness {

namespace {

constexpr std::size_t kFaultsKept = 5;

// The project's own errors: a refusal. Anything else that escapes a reader is a fault.
struct Failure
{
    bool fault = false;
    std::string text;
};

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
        return {true, std::string(typeid(other).name()) + ": " + other.what()};
    } catch (...) {
        return {true, "an exception of no standard type"};
    }
}

std::uint64_t seedOf(const std::string &name)
{
    std::uint64_t hash = 14695981039346656037ULL; // FNV-1a
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return hash;
}

// Printable, short: enough to rebuild the document by hand.
std::string shown(const QByteArray &document)
{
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

Outcome feed(const Reader &reader)
{
    Outcome outcome;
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

} // namespace robustness
