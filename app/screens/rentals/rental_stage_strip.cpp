/*
 * Paints the stages of a contract in a single widget, without child widgets. setRental() turns the
 * contract into a list of stages, and paintEvent() works from that list alone, giving each stage
 * an equal column with a circle, a title and a hint below it. The height leaves room for two lines
 * of title and two of hint, the same limit that stripLines() puts on the texts. Fonts and colours
 * are read from the theme at each paint, so none are stored.
 */
#include "app/screens/rentals/rental_stage_strip.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "app/theme/app_theme.h"
#include "app/widgets/common/material_icons.h"

namespace {

constexpr int kStripPadding = 12;
constexpr int kCircle = 28;

// The text wrapped into at most two lines of `width`, the second cut with an ellipsis.
QStringList stripLines(const QString &text, const QFont &font, const int width)
{
    const QFontMetrics metrics(font);
    QStringList out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (out.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line is broken to fit only when its width is set, so this must come before its start
        // and length are read.
        line.setLineWidth(width);
        out.append(text.mid(line.textStart(), line.textLength()).trimmed());
        // If text remains after the second line, that line is replaced by everything from its
        // start to the end of the text, shortened with an ellipsis to fit the width.
        if (out.size() == 2 && line.textStart() + line.textLength() < text.size())
            out.back() = metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
    }
    layout.endLayout();
    return out;
}

QFont stripFont(const AppTextStyle &style)
{
    return style.font();
}

} // namespace

RentalStageStrip::RentalStageStrip(const Rental &renta, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RentalStageStrip"));
    setAccessibleName(QStringLiteral("Avance del contrato"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setRental(renta);
}

void RentalStageStrip::setRental(const Rental &renta)
{
    std::vector<RentalStage> stages = rentalStages(renta);
    // A reloaded contract with equal stages stops here, without a new layout pass or repaint.
    if (stages == m_stages)
        return;
    m_stages = std::move(stages);
    updateGeometry();
    update();
}

// The width is ignored because two lines of each text are reserved even when one is enough. With
// line spacings of 16 for the title and 14 for the hint, the height is 24 + 28 + 4 + 32 + 28 + 4 =
// 120.
int RentalStageStrip::heightForWidth(const int) const
{
    const AppTextTheme &text = AppTheme::current().text();
    const int title = QFontMetrics(stripFont(text.labelMedium)).lineSpacing();
    const int hint = QFontMetrics(stripFont(text.bodySmall)).lineSpacing();
    return 2 * kStripPadding + kCircle + 4 + 2 * title + 2 * hint + 4;
}

QSize RentalStageStrip::sizeHint() const
{
    return QSize(400, heightForWidth(400));
}

void RentalStageStrip::paintEvent(QPaintEvent *)
{
    const AppColors &colors = AppThemeContext::colors(this);
    const AppTextTheme &text = AppThemeContext::text(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 px pen on the outermost pixels, so the border stays sharp
    // and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.card);
    painter.drawRoundedRect(box, 12, 12);
    // Without stages only the empty box is drawn, and the division by their number below is not
    // reached.
    if (m_stages.empty())
        return;
    // At a width of 400 with four stages each share is (400 - 24) / 4 = 94, so the first circle
    // starts at 12 + (94 - 28) / 2 = 45.
    const double share = (width() - 2.0 * kStripPadding) / double(m_stages.size());
    const QFont titleFont = stripFont(text.labelMedium);
    const QFont hintFont = stripFont(text.bodySmall);
    const int titleLine = QFontMetrics(titleFont).lineSpacing();
    const int hintLine = QFontMetrics(hintFont).lineSpacing();
    for (size_t i = 0; i < m_stages.size(); ++i) {
        const RentalStage &stage = m_stages[i];
        const double left = kStripPadding + share * double(i);
        const QRectF circle(left + (share - kCircle) / 2, kStripPadding, kCircle, kCircle);
        QColor fill = colors.background;
        QColor ink = colors.mutedForeground;
        QColor outline = colors.border;
        // An error wins over done, and done over current. A current stage changes only its outline
        // and number colour and keeps the plain background.
        if (stage.error) {
            fill = colors.destructive;
            ink = colors.destructiveForeground;
            outline = colors.destructive;
        } else if (stage.hecha) {
            fill = colors.primary;
            ink = colors.primaryForeground;
            outline = colors.primary;
        } else if (stage.actual) {
            ink = colors.primary;
            outline = colors.primary;
        }
        painter.setPen(QPen(outline, 1.5));
        painter.setBrush(fill);
        painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
        // A stage with an error shows its number even when it is also done.
        if (stage.hecha && !stage.error) {
            MaterialIcons::paint(painter, QStringLiteral("check"),
                                 QRectF(circle.center() - QPointF(8, 8), QSizeF(16, 16)), ink);
        } else {
            painter.setPen(ink);
            painter.setFont(titleFont);
            painter.drawText(circle, Qt::AlignCenter, QString::number(stage.numero));
        }
        // The 8 px are the 4 px left free on each side of the column. The floor of 20 keeps the
        // width positive when the strip is very narrow.
        const int textWidth = std::max(20, int(share) - 8);
        double y = circle.bottom() + 4;
        painter.setFont(titleFont);
        painter.setPen(stage.hecha || stage.actual ? colors.foreground : colors.mutedForeground);
        for (const QString &line : stripLines(stage.titulo, titleFont, textWidth)) {
            painter.drawText(QRectF(left + 4, y, textWidth, titleLine), Qt::AlignHCenter, line);
            // y moves on only for lines really drawn, so the hint sits right under a title of one
            // line.
            y += titleLine;
        }
        painter.setFont(hintFont);
        painter.setPen(stage.error ? colors.destructive : colors.mutedForeground);
        for (const QString &line : stripLines(stage.pista, hintFont, textWidth)) {
            painter.drawText(QRectF(left + 4, y, textWidth, hintLine), Qt::AlignHCenter, line);
            y += hintLine;
        }
    }
}
