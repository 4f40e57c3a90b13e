/*
 * Exercises the messaging layer and the engine objects around it. A call on a MethodChannel
 * travels as bytes through the BinaryMessenger under the channel's name, reaches the handler as a
 * MethodCall, and comes back through one of the three callbacks of a MethodResult, which
 * recordInto captures. Replies arrive before send or invokeMethod returns, so the checks follow
 * directly without an event loop. The last tests cover plugin ownership, an engine that cannot
 * start, and the paths of a project.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "platform/engine/binary_messenger.h"
#include "platform/engine/engine.h"
#include "platform/engine/method_channel.h"
#include "platform/engine/plugin_registrar.h"
#include "platform/engine/project.h"

using engine::BinaryMessenger;
using engine::ByteBuffer;
using engine::EncodableValue;
using engine::MethodCall;
using engine::MethodChannel;
using engine::MethodResult;
using engine::MethodResultFunctions;

namespace {

// Holds the latest answer: kind tells which callback ran, value carries the result or the error
// details, and code is filled for errors only.
struct Outcome
{
    std::string kind;
    EncodableValue value;
    std::string code;
};

// Each callback overwrites the whole of outcome, so nothing lingers from an earlier call. The
// outcome is captured by reference and must outlive the returned result. The error's message text
// is dropped, so tests using this helper cannot check it.
std::unique_ptr<MethodResult> recordInto(Outcome &outcome)
{
    return std::make_unique<MethodResultFunctions>(
        [&outcome](const EncodableValue &value) {
            outcome = {"success", value, {}};
        },
        [&outcome](const std::string &code, const std::string &, const EncodableValue &details) {
            outcome = {"error", details, code};
        },
        [&outcome] {
            outcome = {"notImplemented", {}, {}};
        });
}

} // namespace

TEST(BinaryMessenger, AChannelWithoutHandlerRepliesEmpty)
{
    BinaryMessenger messenger;
    bool replied = false;
    messenger.send("nobody", ByteBuffer{1, 2}, [&](const ByteBuffer &reply) {
        replied = true;
        EXPECT_TRUE(reply.empty());
    });
    // Without this flag the test would also pass if the callback never ran.
    EXPECT_TRUE(replied);
}

TEST(BinaryMessenger, OnlyTheFirstReplyReachesTheSender)
{
    BinaryMessenger messenger;
    messenger.setMessageHandler("twice", [](const ByteBuffer &, const engine::BinaryReply &reply) {
        reply(ByteBuffer{1});
        reply(ByteBuffer{2});
    });
    std::vector<ByteBuffer> replies;
    messenger.send("twice", {}, [&](const ByteBuffer &reply) { replies.push_back(reply); });
    // Stops the test on a wrong count, because the next line indexes the first element.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], ByteBuffer{1});

    // Setting a null handler unregisters the name.
    messenger.setMessageHandler("twice", nullptr);
    EXPECT_FALSE(messenger.hasHandler("twice"));
}

TEST(MethodChannel, CarriesSuccessErrorAndNotImplementedBetweenBothEnds)
{
    BinaryMessenger messenger;
    const MethodChannel channel(&messenger, "demo");
    std::vector<MethodCall> seen;
    channel.setMethodCallHandler(
        [&seen](const MethodCall &call, std::unique_ptr<MethodResult> result) {
            seen.push_back(call);
            if (call.method == "echo")
                result->success(call.arguments);
            else if (call.method == "fail")
                result->error("bad", "went wrong", EncodableValue(std::int32_t{3}));
            else
                result->notImplemented();
        });

    Outcome outcome;
    channel.invokeMethod("echo", EncodableValue("ñ"), recordInto(outcome));
    EXPECT_EQ(outcome.kind, "success");
    EXPECT_EQ(outcome.value, EncodableValue("ñ"));

    channel.invokeMethod("fail", EncodableValue(), recordInto(outcome));
    EXPECT_EQ(outcome.kind, "error");
    EXPECT_EQ(outcome.code, "bad");
    EXPECT_EQ(outcome.value, EncodableValue(std::int32_t{3}));

    channel.invokeMethod("other", EncodableValue(), recordInto(outcome));
    EXPECT_EQ(outcome.kind, "notImplemented");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "echo");

    // A message that is not a method call never reaches the handler.
    ByteBuffer reply{9};
    // The bytes announce a string of five bytes and then end, so no method call can be decoded.
    // The reply starts out as {9}; finding it empty therefore proves that the callback ran and
    // delivered an empty answer.
    messenger.send("demo", ByteBuffer{0x07, 0x05}, [&](const ByteBuffer &r) { reply = r; });
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(seen.size(), 3u);
}

namespace {

// Counts living instances in an integer owned by the test, which must outlive the plugin because
// the destructor writes to it.
class CountingPlugin final : public engine::Plugin
{
public:
    explicit CountingPlugin(int &alive) : m_alive(alive) { ++m_alive; }
    ~CountingPlugin() override { --m_alive; }

private:
    int &m_alive;
};

} // namespace

TEST(PluginRegistrar, OwnsItsPluginsUntilItIsDestroyed)
{
    BinaryMessenger messenger;
    int alive = 0;
    {
        // The inner block ends the registrar's life while the messenger and the counter still
        // exist, so the count can be read afterwards.
        engine::PluginRegistrar registrar("Counting", &messenger);
        registrar.addPlugin(std::make_unique<CountingPlugin>(alive));
        registrar.addPlugin(std::make_unique<CountingPlugin>(alive));
        EXPECT_EQ(registrar.messenger(), &messenger);
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 0);
}

TEST(Engine, GivesNoRegistrarWhenTheApplicationCannotBeLoaded)
{
    engine::Engine engine(
        engine::Project(QCoreApplication::applicationDirPath() + QStringLiteral("/no-such-data")));
    EXPECT_EQ(engine.run(), nullptr);
    EXPECT_FALSE(engine.isRunning());
    // After a failed run the caller gets null here and has to check for it before registering a
    // plugin.
    EXPECT_EQ(engine.registrarForPlugin("KestroBarcodePlugin"), nullptr);
}

TEST(Project, FindsItsFolderBesideTheExecutableNotInTheWorkingFolder)
{
    const engine::Project project(QStringLiteral("data"));
    const QString dir = QCoreApplication::applicationDirPath();
    EXPECT_EQ(project.dataPath(), dir + QStringLiteral("/data"));
    EXPECT_EQ(project.applicationLibraryPath(), dir + QStringLiteral("/data/app.so"));
    EXPECT_EQ(project.icuDataPath(), dir + QStringLiteral("/data/icudtl.dat"));
}
