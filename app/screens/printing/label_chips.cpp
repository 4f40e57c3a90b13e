/*
 * Draws rounded toggle chips and lays them out from left to right in rows that wrap at the
 * container's width. A checked filter chip is wider than an unchecked one, so the container places
 * its chips again after each toggle. One routine both measures and places, which keeps the height
 * reported to the parent layout equal to the rows on screen.
 */
#include "app/screens/printing/label_chips.h"

#include <algorithm>

#include <QPainter>
#include <QResizeEvent>

#include "app/theme/app_theme.h"
#include "app/widgets/common/app_icons.h"

namespace {

constexpr int kChipHeight = 32;
constexpr int kChipGap = 8;
constexpr int kCheckWidth = 20;

} // namespace

LabelChip::LabelChip(const QString &label, const Kind kind, QWidget *parent)
    : QPushButton(parent), m_label(label), m_kind(kind)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    setFixedHeight(kChipHeight);
    setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none;"
                                 " min-height: 0px; padding: 0px; }"));
}

// 12 px before the text and 14 after it, plus 20 for the check mark of a checked filter: a 50 px
// label gives 76 unchecked and 96 checked.
QSize LabelChip::sizeHint() const
{
    const QFontMetrics metrics(AppTheme::current().text().labelMedium.font());
    const int check = m_kind == Kind::filter && isChecked() ? kCheckWidth : 0;
    return {12 + check + metrics.horizontalAdvance(m_label) + 14, kChipHeight};
}

void LabelChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &colors = AppThemeContext::colors(this);
    // The half-pixel inset centres the 1 px border on the pixel grid and keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(isChecked() ? colors.primary : colors.border, 1));
    painter.setBrush(isChecked() ? AppColors::withOpacity(colors.primary, colors.tintAlpha)
                                 : colors.background);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    qreal x = 12;
    if (m_kind == Kind::filter && isChecked()) {
        AppIcons::paint(painter, AppIconName::check, QRectF(x, (height() - 16) / 2.0, 16, 16),
                        colors.primary);
        x += kCheckWidth;
    }
    const QFont font = AppThemeContext::text(this).labelMedium.font();
    painter.setFont(font);
    painter.setPen(isChecked() ? colors.primary : colors.foreground);
    painter.drawText(QRectF(x, 0, width() - x - 10, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     m_label);
}

ChipWrap::ChipWrap(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ChipWrap::addChip(LabelChip *chip)
{
    chip->setParent(this);
    m_chips.append(chip);
    // toggled also fires for setChecked. The chips are placed at once because updateGeometry
    // brings no resizeEvent when the container keeps its size.
    connect(chip, &QPushButton::toggled, this, [this] {
        place(width(), true);
        updateGeometry();
    });
    chip->show();
    updateGeometry();
}

LabelChip *ChipWrap::chip(const QString &label) const
{
    for (LabelChip *chip : m_chips) {
        if (chip->label() == label)
            return chip;
    }
    return nullptr;
}

// Returns the height used and moves chips only when apply is set. With width 240 and three 100 px
// chips, two fit (x 0 and 108), the third would end at 316 and goes to y 40, so the height is 72.
int ChipWrap::place(const int width, const bool apply)
{
    int x = 0;
    int y = 0;
    for (LabelChip *chip : m_chips) {
        const int w = std::min(chip->sizeHint().width(), std::max(1, width));
        // The x > 0 test keeps a chip that starts a row from wrapping again and leaving an empty
        // row.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kChipHeight + kChipGap;
        }
        if (apply)
            chip->setGeometry(x, y, w, kChipHeight);
        x += w + kChipGap;
    }
    return m_chips.isEmpty() ? 0 : y + kChipHeight;
}

int ChipWrap::heightForWidth(const int width) const
{
    // The cast is sound because place changes no chip when apply is false.
    return const_cast<ChipWrap *>(this)->place(width, false);
}

QSize ChipWrap::sizeHint() const
{
    return {240, heightForWidth(width() > 0 ? width() : 240)};
}

QSize ChipWrap::minimumSizeHint() const
{
    return {80, heightForWidth(width() > 0 ? width() : 240)};
}

void ChipWrap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(event->size().width(), true);
}
