// A small application for the host tests: it reports what the host gave it on standard output
// and closes the window once it has been shown.
#include <cstdio>
#include <string>

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "platform/engine/app_entry.h"
#include "platform/engine/binary_messenger.h"
#include "platform/engine/standard_method_codec.h"

namespace {

// Standard output to a pipe is buffered in blocks, so the flush hands the line over at once; lines
// written earlier survive even if the process later ends abruptly.
void report(const std::string &line)
{
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

class FixtureView final : public QWidget
{
public:
    explicit FixtureView(engine::BinaryMessenger *messenger) : m_messenger(messenger) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_painted) {
            m_painted = true;
            report(std::string("first-frame-window-visible:") +
                   (window()->isVisible() ? "1" : "0"));
        }
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x1e, 0x88, 0xe5));
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Velmora host fixture"));
    }

    void showEvent(QShowEvent *) override
    {
        // Qt sends a show event again whenever a hidden window reappears, so the flag limits the
        // report and the close to the first one.
        if (m_reported)
            return;
        m_reported = true;
        // The zero timer runs from the event loop, after this show event has been handled, so the
        // window is not closed from inside its own showing. Passing this as context drops the call
        // if the view is destroyed first.
        QTimer::singleShot(0, this, [this] { reportAndClose(); });
    }

private:
    void reportAndClose()
    {
        QWidget *const top = window();
        report(std::string("window-visible:") + (top->isVisible() ? "1" : "0"));
        report("title:" + top->windowTitle().toStdString());
        report("geometry:" + std::to_string(top->x()) + "," + std::to_string(top->y()) + "," +
               std::to_string(top->width()) + "," + std::to_string(top->height()));
        if (m_messenger) {
            const auto call = engine::StandardMethodCodec::encodeMethodCall(
                {"getPlatformVersion", engine::EncodableValue()});
            m_messenger->send("kestro_barcode_scanner", call, [](const engine::ByteBuffer &reply) {
                std::string hex;
                // Room for a separator, two hex digits and the terminating zero; bytes 00 07 come
                // out as "00 07", with no leading space.
                char byte[4];
                for (const std::uint8_t b : reply) {
                    std::snprintf(byte, sizeof(byte), "%s%02X", hex.empty() ? "" : " ", b);
                    hex += byte;
                }
                report("reply:" + hex);
            });
        }
        // Only the variable's presence counts, so even an empty value keeps the window open.
        if (!qEnvironmentVariableIsSet("VELMORA_FIXTURE_STAY_OPEN"))
            top->close();
    }

    engine::BinaryMessenger *m_messenger = nullptr;
    bool m_painted = false;
    bool m_reported = false;
};

} // namespace

// C linkage keeps the name unmangled and default visibility exports it, so it can be looked up by
// name in the shared library. The view is returned without a parent, so its lifetime is the
// caller's to manage.
extern "C" __attribute__((visibility("default"))) QWidget *
velmora_app_entry(const VelmoraAppContext *context)
{
    report("argc:" + std::to_string(context->argc));
    for (int i = 0; i < context->argc; ++i)
        report(std::string("arg:") + context->argv[i]);
    report(std::string("data:") + context->dataPath);
    return new FixtureView(context->messenger);
}
