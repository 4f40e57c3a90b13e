/*
 * Shows one chip per line in a horizontal strip without scroll bars and scrolls the selected one
 * towards the middle. The owner holds the selection: a click is passed to its callback, and the
 * highlight moves when the owner calls setInputs. That call rebuilds the chips, since labels and
 * warnings are read from callbacks at build time, and then scrolls if the selection changed.
 */
#include "app/widgets/ui/item_chips_strip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include "app/theme/app_theme.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_icons.h"

namespace {

// Limits the label's text, not the chip: with paddings and a warning icon the widest chip is 12 +
// 20 + 160 + 2 + 12 = 206 px.
constexpr int kChipMaxWidth = 160;

class Chip final : public QPushButton
{
public:
    Chip(const QString &label, bool warning, QWidget *parent)
        : QPushButton(parent), m_label(label), m_warning(warning)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(32);
        setAccessibleName(label);
        const QFontMetrics metrics(AppTheme::current().text().labelMedium.font());
        const int text = std::min(kChipMaxWidth, metrics.horizontalAdvance(label));
        // These numbers must match paintEvent. A 70 px label without a warning gives a 96 px chip
        // and a 72 px text box; the 2 spare pixels keep a label that fits from being elided
        // through rounding.
        setFixedWidth(12 + (warning ? 20 : 0) + text + 2 + 12);
        setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none;"
                                     " min-height: 0px; padding: 0px; }"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &k = AppThemeContext::colors(this);
        // The half-pixel inset puts the 1 px outline on whole pixels and inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(k.border, 1));
        painter.setBrush(isChecked() ? k.accent : k.background);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        double x = 12;
        if (m_warning) {
            AppIcons::paint(painter, AppIconName::warning, QRectF(x, (height() - 16) / 2.0, 16, 16),
                            k.destructive);
            x += 20;
        }
        const QFont font = AppThemeContext::text(this).labelMedium.font();
        painter.setFont(font);
        painter.setPen(k.foreground);
        const QRectF textBox(x, 0, width() - x - 12, height());
        painter.drawText(
            textBox, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(font).elidedText(m_label, Qt::ElideRight, int(textBox.width())));
    }

private:
    QString m_label;
    bool m_warning;
};

} // namespace

ItemChipsStrip::ItemChipsStrip(const int count, const int selected,
                               std::function<QString(int)> labelOf,
                               std::function<void(int)> onSelected,
                               std::function<bool(int)> hasWarning, QWidget *parent)
    : QScrollArea(parent), m_count(count), m_selected(selected), m_labelOf(std::move(labelOf)),
      m_onSelected(std::move(onSelected)), m_hasWarning(std::move(hasWarning)),
      m_scroll(new QVariantAnimation(this))
{
    // A 32 px chip plus the row's 4 px margins above and below.
    setFixedHeight(40);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its own width, so it can be wider than the viewport and scroll.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    m_scroll->setDuration(200);
    m_scroll->setEasingCurve(QEasingCurve::Linear);
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { horizontalScrollBar()->setValue(v.toInt()); });
    rebuild();
}

void ItemChipsStrip::setInputs(const int count, const int selected)
{
    // Compared before m_selected is overwritten. The reveal waits for the event loop because the
    // new row's positions and scroll range are not settled yet.
    const bool moved = selected != m_selected;
    m_count = count;
    m_selected = selected;
    rebuild();
    if (moved)
        QTimer::singleShot(0, this, &ItemChipsStrip::reveal);
}

void ItemChipsStrip::rebuild()
{
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(4);
    // The old chips are deleted along with the old row in setWidget, so the pointers to them are
    // dropped first.
    m_chips.clear();
    for (int i = 0; i < m_count; ++i) {
        auto *chip =
            new Chip(m_labelOf ? m_labelOf(i) : QString(), m_hasWarning && m_hasWarning(i), row);
        chip->setChecked(i == m_selected);
        connect(chip, &QPushButton::clicked, this, [this, i] {
            // A checkable button toggles itself on a click; this puts the check back to match
            // m_selected, which the click has not changed.
            if (auto *c = m_chips.value(i))
                c->setChecked(i == m_selected);
            if (m_onSelected)
                m_onSelected(i);
        });
        layout->addWidget(chip);
        m_chips.insert(i, chip);
    }
    // With automatic resizing off, the row needs its full size before it is handed over.
    row->adjustSize();
    // setWidget returns the scroll bar to 0, so the offset is kept and put back, limited to the
    // new range.
    const int offset = horizontalScrollBar()->value();
    setWidget(row);
    horizontalScrollBar()->setValue(offset);
}

int ItemChipsStrip::revealOffset(const int index) const
{
    const QAbstractButton *chip = m_chips.value(index);
    if (!chip)
        return horizontalScrollBar()->value();
    const int centre = chip->geometry().center().x();
    // A chip centred at 500 in a 300 px viewport gives 350. One centred at 100 gives -50, which
    // becomes 0, so the first chips stay at the left edge.
    return std::clamp(centre - viewport()->width() / 2, 0, horizontalScrollBar()->maximum());
}

void ItemChipsStrip::reveal()
{
    if (!m_chips.contains(m_selected) || !widget())
        return;
    const int target = revealOffset(m_selected);
    // Stopping first lets a new reveal start from wherever an unfinished one has got to.
    m_scroll->stop();
    if (AppTransitions::animationsDisabled()) {
        horizontalScrollBar()->setValue(target);
        return;
    }
    m_scroll->setStartValue(horizontalScrollBar()->value());
    m_scroll->setEndValue(target);
    m_scroll->setEasingCurve([] {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        // Moves fast at first and settles slowly, without overshooting the target.
        curve.addCubicBezierSegment(QPointF(0.16, 1.0), QPointF(0.3, 1.0), QPointF(1, 1));
        return curve;
    }());
    m_scroll->start();
}
