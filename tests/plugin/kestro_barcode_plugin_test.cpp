/*
 * Talks to the barcode plug-in as an application would, by sending encoded method calls through a
 * messenger and comparing the raw reply bytes. The fixture registers the plug-in afresh for each
 * test, and call() insists on exactly one immediate reply. A last test leaves the messenger aside
 * and inspects the built library's exported symbols.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "platform/engine/binary_messenger.h"
#include "platform/engine/plugin_registrar.h"
#include "platform/engine/standard_method_codec.h"
#include "plugin/kestro_barcode_scanner_plugin.h"

using engine::ByteBuffer;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {

const ByteBuffer kWindows{0x00, 0x07, 0x08, 0x57, 0x69, 0x6E, 0x64, 0x6F, 0x77, 0x73, 0x20};
const ByteBuffer kTrue{0x00, 0x01};
// An empty buffer is a reply of its own here, distinct from an encoded value and from no reply at
// all.
const ByteBuffer kNotImplemented{};

class ScannerPluginTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_registrar =
            std::make_unique<engine::PluginRegistrar>("KestroBarcodePlugin", &m_messenger);
        KestroBarcodePluginRegisterWithRegistrar(m_registrar.get());
    }

    ByteBuffer call(const std::string &method, const EncodableValue &arguments = EncodableValue())
    {
        // The starting byte matches none of the expected replies. With an empty buffer instead, a
        // call that was never answered would pass as not implemented.
        ByteBuffer reply{0xEE};
        int replies = 0;
        // The callback refers to local variables, so the reply has to arrive before send()
        // returns; the count below also catches a second one.
        m_messenger.send("kestro_barcode_scanner",
                         engine::StandardMethodCodec::encodeMethodCall({method, arguments}),
                         [&](const ByteBuffer &bytes) {
                             reply = bytes;
                             ++replies;
                         });
        EXPECT_EQ(replies, 1) << method;
        return reply;
    }

    // The registrar holds the messenger's address, so the messenger is declared first and
    // destroyed last.
    engine::BinaryMessenger m_messenger;
    std::unique_ptr<engine::PluginRegistrar> m_registrar;
};

} // namespace

TEST_F(ScannerPluginTest, AnswersItsThreeMethodsWithFixedRepliesAndNothingElse)
{
    // The three detectBarcode rows with null, a map and bytes show that arguments do not affect
    // the reply. The later rows show that names match exactly: a changed capital, a space at
    // either end or an empty name is not implemented.
    const struct
    {
        std::string method;
        EncodableValue arguments;
        ByteBuffer reply;
    } cases[] = {
        {"getPlatformVersion", EncodableValue(), kWindows},
        {"isNativeLibraryAvailable", EncodableValue(), kTrue},
        {"detectBarcode", EncodableValue(), kTrue},
        {"detectBarcode",
         EncodableValue(EncodableMap{{EncodableValue("path"), EncodableValue("x")}}), kTrue},
        {"detectBarcode", EncodableValue(std::vector<std::uint8_t>{1, 2, 3}), kTrue},
        {"GetPlatformVersion", EncodableValue(), kNotImplemented},
        {"detectbarcode", EncodableValue(), kNotImplemented},
        {" detectBarcode", EncodableValue(), kNotImplemented},
        {"detectBarcode ", EncodableValue(), kNotImplemented},
        {"scan", EncodableValue(), kNotImplemented},
        {"", EncodableValue(), kNotImplemented},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(call(c.method, c.arguments), c.reply);
        // Nothing is kept between calls.
        EXPECT_EQ(call(c.method, c.arguments), c.reply);
    }
    // After 22 calls, two for each of the 11 rows, there is still just the one plug-in.
    EXPECT_EQ(m_registrar->pluginCount(), 1u);
}

TEST_F(ScannerPluginTest, ACallAfterTheRegistrarIsGoneTouchesNoFreedPlugin)
{
    // The messenger outlives the registrar and its handler still answers, so the replies cannot
    // depend on an object the registrar owned.
    m_registrar.reset();
    // Under the address sanitizer a use of the destroyed plug-in would abort here.
    EXPECT_EQ(call("getPlatformVersion"), kWindows);
    EXPECT_EQ(call("other"), kNotImplemented);
}

TEST(ScannerPluginLibrary, ExportsOnlyItsRegistrationFunction)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    QStringLiteral(VELMORA_SCANNER_PLUGIN_FILE)});
    // False covers a failed start as well as a timeout, so the exit code is read only after nm has
    // really ended.
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    std::set<std::string> names;
    const QStringList lines = QString::fromUtf8(nm.readAllStandardOutput()).split(u'\n');
    for (const QString &line : lines) {
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        // A defined symbol is printed as address, type and name. The empty piece after the final
        // newline has no fields and is skipped.
        if (fields.size() == 3)
            names.insert(fields[2].toStdString());
    }
    // Comparing whole sets makes an additional export fail just as a missing one does.
    EXPECT_EQ(names, std::set<std::string>{"KestroBarcodePluginRegisterWithRegistrar"});
}
