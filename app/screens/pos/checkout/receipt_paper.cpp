/*
 * Turns a receipt and the branch's ticket settings into a list of typed lines and draws them as a
 * paper strip. lines() decides once, in the constructor, what appears and in which order; later
 * only the logo image can change. layoutHeight() walks that list for measuring, for painting and
 * for listing the texts with their places, so the three agree on every position. wrapped() does
 * the same for a single text and gives back the height it took.
 */
#include "app/screens/pos/checkout/receipt_paper.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QTextLayout>

#include "app/services/printing/printer_service.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/utils/quantity_format.h"
#include "platform/core/double_text.h"

using namespace Qt::StringLiterals;

namespace {

// Kept free on all four sides, which leaves 340 - 32 = 308 or 260 - 32 = 228 pixels for the text.
constexpr int kPaperPadding = 16;
constexpr int kPaperLogoHeight = 52;
// Between a pair's label and its value.
constexpr int kPairGap = 8;

QFont receiptPaperFont(const QWidget *widget, const bool bold, const bool large)
{
    AppTextStyle style = AppThemeContext::text(widget).bodySmall.mono();
    style.size = large ? 16 : 12;
    style.weight = bold ? 700 : 400;
    return style.font();
}

QString receiptSetting(const TicketSettings &settings, const char *key)
{
    return settings.value(QLatin1String(key));
}

} // namespace

// An option that was never stored counts as on. A stored one is on only if it reads "true" in any
// letter case, so an empty text or "1" turns it off.
bool _isTicketOptionEnabled(const TicketSettings &settings, const QString &key)
{
    if (!settings.contains(key))
        return true;
    return settings.value(key).toLower() == u"true"_s;
}

// Spaces around the number are accepted; a missing or unreadable setting gives 80.
int receiptPaperWidth(const TicketSettings &settings)
{
    if (!settings.contains(u"paperWidth"_s))
        return 80;
    return int(parseInteger(settings.value(u"paperWidth"_s).trimmed()).value_or(80));
}

// The parameters are moved into the members first, and the lines and width are computed from the
// members. Members are initialised in the order of their declaration, so m_receipt and m_settings
// must be declared before m_lines and m_width. A paper setting above 58 gives 340 pixels, any
// other 260.
ReceiptPaper::ReceiptPaper(SaleReceipt receipt, TicketSettings settings, QWidget *parent)
    : QWidget(parent), m_receipt(std::move(receipt)), m_settings(std::move(settings)),
      m_lines(lines(m_receipt, m_settings)), m_width(receiptPaperWidth(m_settings) > 58 ? 340 : 260)
{
    setObjectName(u"ReceiptPaper"_s);
    setFixedWidth(m_width);
    setAccessibleName(u"Recibo"_s);
    setAccessibleDescription(text().join(u'\n'));
}

// The order of the calls is the order on the paper. Apart from the shop's name and the farewell,
// which have defaults, an empty setting adds no line, and the show options can hide address, RFC,
// phone, taxes and payment details.
std::vector<ReceiptPaper::Line> ReceiptPaper::lines(const SaleReceipt &receipt,
                                                    const TicketSettings &settings)
{
    std::vector<Line> out;
    const auto centred = [&out](const QString &text, bool bold = false) {
        out.push_back({Kind::centred, text, {}, bold});
    };
    const auto pair = [&out](const QString &left, const QString &right, bool bold = false) {
        out.push_back({Kind::pair, left, right, bold});
    };
    const auto divider = [&out] { out.push_back({Kind::divider, {}, {}, false}); };

    const QString businessName = receiptSetting(settings, "businessName");
    centred(businessName.isEmpty() ? u"Velmora"_s : businessName, true);
    if (const QString slogan = receiptSetting(settings, "slogan").trimmed(); !slogan.isEmpty())
        centred(slogan);
    if (const QString logo = receiptSetting(settings, "logoPath"); !logo.isEmpty())
        out.push_back({Kind::logo, logo, {}, false});
    // Trimming serves only to tell whether there is an address; the text is drawn as it was
    // stored.
    const QString address = receiptSetting(settings, "address").trimmed();
    if (_isTicketOptionEnabled(settings, u"showAddress"_s) && !address.isEmpty())
        centred(receiptSetting(settings, "address"));
    const QString rfc = receiptSetting(settings, "rfc");
    if (_isTicketOptionEnabled(settings, u"showRfc"_s) && !rfc.isEmpty())
        centred(u"RFC: "_s + rfc);
    const QString phone = receiptSetting(settings, "phone");
    if (_isTicketOptionEnabled(settings, u"showPhone"_s) && !phone.isEmpty())
        centred(u"TEL: "_s + phone);
    centred(u"NO VALIDO COMO FACTURA"_s);

    divider();
    pair(u"RECIBO:"_s, u"#"_s + receipt.folio);
    pair(u"FECHA:"_s, AppFormat::dateTime(receipt.date));
    pair(u"PAGO:"_s, getPaymentMethodLabel(receipt.paymentLabel));
    if (receipt.customerName)
        pair(u"CLIENTE:"_s, receipt.customerName->toUpper());

    divider();
    out.push_back({Kind::text, u"DETALLE"_s, {}, true});
    for (const CartItem &item : receipt.items) {
        // A missing price counts as 0. Each item makes two lines: name and amount, then quantity
        // and unit price; 1.5 at 40 shows 60 above and the 1.5 and 40 below.
        const double price = item.productPrice.value_or(0);
        const QString name = item.productName.value_or(QString());
        pair(name.isEmpty() ? u"S/N"_s : name.toUpper(), AppFormat::money(price * item.quantity));
        QString detail = u"  "_s + formatQuantity(item.quantity);
        // The unit is written only for bulk items that have a symbol.
        if (item.isBulk && item.unitSymbol && !item.unitSymbol->isEmpty())
            detail += u' ' + *item.unitSymbol;
        out.push_back({Kind::text, detail + u" x "_s + AppFormat::money(price), {}, false});
    }

    divider();
    pair(u"SUBTOTAL:"_s, AppFormat::money(receipt.subtotal));
    if (_isTicketOptionEnabled(settings, u"showTax"_s)) {
        const std::vector<TaxBreakdownEntry> entries =
            PrinterService::receiptTaxRows(receipt.taxBreakdown, receipt.items, receipt.tax);
        for (const TaxBreakdownEntry &entry : entries)
            pair(entry.label + u':', AppFormat::money(entry.amount));
    }
    // The discount is stored as a positive number; the minus sign is part of the text.
    if (receipt.discount > 0)
        pair(u"DESCUENTO:"_s, u"- "_s + AppFormat::money(receipt.discount));
    if (_isTicketOptionEnabled(settings, u"showPaymentDetails"_s)) {
        if (receipt.amountReceived > 0)
            pair(u"RECIBIDO:"_s, AppFormat::money(receipt.amountReceived));
        if (receipt.change > 0)
            pair(u"CAMBIO:"_s, AppFormat::money(receipt.change));
    }
    divider();
    out.push_back({Kind::total, u"TOTAL:"_s, AppFormat::money(receipt.total), true});
    divider();
    // The note brings its own divider, so a receipt without one does not end in two dividers in a
    // row.
    if (receipt.note && !receipt.note->isEmpty()) {
        centred(*receipt.note);
        divider();
    }
    const QString farewell = receiptSetting(settings, "farewell");
    centred(farewell.isEmpty() ? BranchProvider::kDefaultFarewell : farewell);
    return out;
}

// The content without wrapping or positions, one entry per line, as the accessible description
// uses it. "[logo]" stands there as soon as a path is set, even if no image has been loaded.
QStringList ReceiptPaper::text() const
{
    QStringList out;
    for (const Line &line : m_lines) {
        switch (line.kind) {
        case Kind::divider:
            out << u"---"_s;
            break;
        case Kind::logo:
            out << u"[logo]"_s;
            break;
        case Kind::pair:
        case Kind::total:
            out << line.left + u" | "_s + line.right;
            break;
        case Kind::centred:
        case Kind::text:
            out << line.left;
            break;
        }
    }
    return out;
}

// The first image makes the paper 56 pixels taller, so the layout has to ask for the size again
// before a repaint is enough.
void ReceiptPaper::setLogo(const QImage &logo)
{
    m_logo = logo;
    updateGeometry();
    update();
}

QSize ReceiptPaper::sizeHint() const
{
    return QSize(m_width, layoutHeight(nullptr, nullptr));
}

std::vector<ReceiptPaper::Drawn> ReceiptPaper::drawnTexts() const
{
    std::vector<Drawn> drawn;
    layoutHeight(nullptr, &drawn);
    return drawn;
}

// Lays the text out in the box's width and returns the height used, rounded up. The box's own
// height is ignored, so callers pass 0. The painter and the list are both optional: with neither,
// the text is only measured.
int ReceiptPaper::wrapped(const QString &text, const QFont &font, const QRect &box,
                          const Qt::Alignment alignment, QPainter *painter,
                          std::vector<Drawn> *drawn) const
{
    // As the receipt's PDF wraps: at words, or anywhere in a word wider than the column.
    QTextLayout layout(text, font, this);
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width comes before the height is read, because it decides which words the line
        // takes.
        line.setLineWidth(box.width());
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    for (int i = 0; drawn && i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const QRectF natural(line.x() + line.cursorToX(line.textStart()), line.y(),
                             line.naturalTextWidth(), line.height());
        // A line that was broken at a space still holds that space, so it is trimmed; the
        // rectangle moves from the layout's origin to the box's.
        drawn->push_back({text.mid(line.textStart(), line.textLength()).trimmed(),
                          natural.translated(box.topLeft()).toAlignedRect()});
    }
    if (painter)
        layout.draw(painter, box.topLeft());
    // Rounded up, 14.4 to 15, so that the next line cannot overlap this one.
    return int(std::ceil(height));
}

// Moves y down line by line from the top padding and returns the full height with the bottom
// padding. Measuring and painting must stay in this one function, or sizeHint() would no longer
// match what is drawn.
int ReceiptPaper::layoutHeight(QPainter *painter, std::vector<Drawn> *drawn) const
{
    const AppColors &k = AppThemeContext::colors(this);
    const int inner = m_width - 2 * kPaperPadding;
    int y = kPaperPadding;
    if (painter)
        painter->setPen(k.cardForeground);
    for (const Line &line : m_lines) {
        const QFont font = receiptPaperFont(this, line.bold, line.kind == Kind::total);
        const QFontMetrics metrics(font);
        switch (line.kind) {
        case Kind::divider:
            if (painter) {
                painter->save();
                painter->setPen(QPen(k.mutedForeground, 1, Qt::DashLine));
                // The dashes run through the middle of the 12 pixels a divider takes.
                painter->drawLine(kPaperPadding, y + 6, m_width - kPaperPadding, y + 6);
                painter->restore();
            }
            y += 12;
            break;
        case Kind::logo:
            // Until an image has been set, the logo line takes no room at all.
            if (!m_logo.isNull()) {
                if (painter) {
                    // The image is fitted into the inner width and 52 pixels of height, keeping
                    // its shape: 200 x 100 becomes 104 x 52, at x = 118 on a paper of 340. A wide,
                    // low image still takes up the full 52.
                    const QSize size = m_logo.size().scaled(inner, kPaperLogoHeight,
                                                            Qt::KeepAspectRatio);
                    painter->drawImage(QRect(QPoint((m_width - size.width()) / 2, y), size),
                                       m_logo);
                }
                y += kPaperLogoHeight + 4;
            }
            break;
        case Kind::centred:
        case Kind::text: {
            const Qt::Alignment alignment =
                line.kind == Kind::centred ? Qt::AlignHCenter : Qt::AlignLeft;
            y += wrapped(line.left, font, QRect(kPaperPadding, y, inner, 0), alignment, painter,
                         drawn) +
                 2;
            break;
        }
        case Kind::pair:
        case Kind::total: {
            // With 308 inside, a label of 250 and a value of 80 do not fit on one line, but 80 is
            // at most 154, so the label wraps in the 220 left over. A value of 200 beside a label
            // of 150 goes underneath.
            const int rightWidth = metrics.horizontalAdvance(line.right);
            const int leftWidth = metrics.horizontalAdvance(line.left);
            const int spacing = line.kind == Kind::total ? 4 : 2;
            // The receipt's PDF rule: the label wraps beside a value that fits on the line or
            // takes at most half of it (a long product name); a longer value (a mixed payment's
            // parts) goes under its label. Nothing is cut.
            if (leftWidth + kPairGap + rightWidth <= inner || rightWidth <= inner / 2) {
                // An empty label beside a value that nearly fills the line could leave a width of
                // 0 or less, hence the minimum of 1.
                const int labelHeight =
                    wrapped(line.left, font,
                            QRect(kPaperPadding, y, std::max(1, inner - rightWidth - kPairGap), 0),
                            Qt::AlignLeft, painter, drawn);
                const int valueHeight =
                    wrapped(line.right, font,
                            QRect(kPaperPadding + inner - rightWidth - 1, y, rightWidth + 1, 0),
                            Qt::AlignRight, painter, drawn);
                // Both start at the same y, so the taller one decides where the next line begins.
                y += std::max(labelHeight, valueHeight) + spacing;
                break;
            }
            // No gap is added between label and value, which keeps them together; the spacing
            // follows the value.
            y += wrapped(line.left, font, QRect(kPaperPadding, y, inner, 0), Qt::AlignLeft, painter,
                         drawn);
            y += wrapped(line.right, font, QRect(kPaperPadding, y, inner, 0), Qt::AlignRight,
                         painter, drawn) +
                 spacing;
            break;
        }
        }
    }
    return y + kPaperPadding;
}

void ReceiptPaper::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &k = AppThemeContext::colors(this);
    painter.setPen(QPen(k.border, 1));
    painter.setBrush(k.card);
    // Moved in by half a pixel so that the one pixel wide border falls on whole pixels and is not
    // cut off at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Sets its own text pen, so the border's pen does not carry over to the lines.
    layoutHeight(&painter, nullptr);
}
