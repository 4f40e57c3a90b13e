#pragma once

#include <optional>
#include <vector>

#include <QImage>
#include <QWidget>

#include "app/providers/branch_provider.h"
#include "app/providers/pos/sale_receipt.h"

// A ticket option of the receipt settings: on when the key is missing, otherwise when its text
// is "true" in any case.
bool _isTicketOptionEnabled(const TicketSettings &settings, const QString &key);

// The paper width of the settings: "paperWidth" as a whole number, 80 when missing or not one.
int receiptPaperWidth(const TicketSettings &settings);

// The receipt drawn like the paper roll of the branch's ticket settings, in a monospaced type.
class ReceiptPaper final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReceiptPaper)

public:
    enum class Kind { centred, pair, text, divider, logo, total };
    struct Line
    {
        Kind kind = Kind::text;
        QString left;
        QString right;
        bool bold = false;

        bool operator==(const Line &) const = default;
    };

    ReceiptPaper(SaleReceipt receipt, TicketSettings settings, QWidget *parent = nullptr);

    // What the paper shows, top to bottom.
    static std::vector<Line> lines(const SaleReceipt &receipt, const TicketSettings &settings);
    const std::vector<Line> &shownLines() const { return m_lines; }
    // The lines as text, one per line, a pair as its two sides joined by " | ".
    QStringList text() const;
    // Each text as drawn: one entry per line on the paper, where it stands.
    struct Drawn
    {
        QString text;
        QRect rect;
    };
    std::vector<Drawn> drawnTexts() const;
    int paperWidth() const { return m_width; }
    void setLogo(const QImage &logo);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the lines out from the top; paints them with `painter`, notes them in `drawn`.
    int layoutHeight(QPainter *painter, std::vector<Drawn> *drawn) const;
    // `text` wrapped in the width of `box` from its top left; answers its height.
    int wrapped(const QString &text, const QFont &font, const QRect &box, Qt::Alignment alignment,
                QPainter *painter, std::vector<Drawn> *drawn) const;

    SaleReceipt m_receipt;
    TicketSettings m_settings;
    std::vector<Line> m_lines;
    int m_width;
    QImage m_logo;
};
