#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <QTemporaryDir>

#include "app/services/printing/receipt_values.h"
#include "platform/preferences/preferences.h"
#include "platform/spooler/raw_print_spooler.h"

// A spooler with a fixed list of queues that keeps every job; installed while it lives.
class FakeSpooler final : public RawPrintSpooler
{
public:
    explicit FakeSpooler(QStringList queues, bool accept = true);
    ~FakeSpooler() override;

    QStringList printers() override;
    bool write(const QString &queue, const QByteArray &bytes) override;

    std::vector<std::pair<QString, QByteArray>> jobs() const;

private:
    QStringList m_queues;
    bool m_accept;
    mutable std::mutex m_mutex;
    std::vector<std::pair<QString, QByteArray>> m_jobs;
};

// Preferences in a folder of their own.
struct TempPreferences
{
    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences =
        std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));

    Preferences &operator*() { return *preferences; }
};

// A receipt with two lines (one of them sold by weight), tax and payment details.
ReceiptValues sampleReceipt(int paperWidth);

// The bytes as text with the commands spelled out ("<ESC @>", "<GS V 66 0>"), one printed line
// per text line: what the paper shows.
QString describeEscPos(const QByteArray &bytes);

// What an ESC/POS printer makes of a byte stream: the commands it runs, in order ("ESC @",
// "ESC t 16", "ESC a 1", "GS V 66 0", "GS v 0 256x2303"), the text it prints (Latin-1), the
// rows of the raster images, and every control byte that is no command of a receipt.
struct EscPosDecoding
{
    QStringList commands;
    QString text;
    QList<QByteArray> rasterRows;
    QStringList unknown;
};
EscPosDecoding decodeEscPos(const QByteArray &bytes);
