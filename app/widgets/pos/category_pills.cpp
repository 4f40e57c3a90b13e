/*
 * A one-line strip of category chips that scrolls sideways and reports which one was clicked. The
 * strip doesn't choose for itself: a click passes the index to the callback, and the checked chip
 * follows the selected name last given to setInputs(). Chips are made again only when the list of
 * categories differs; otherwise just their checked state is set. The names and the chips share
 * their indexes, so both lists must change together.
 */
#include "app/widgets/pos/category_pills.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QScroller>

#include "app/theme/app_theme.h"

namespace {

constexpr int kPillHeight = 34;

// A choice chip drawn from the look's tokens; no check mark.
class CategoryChip final : public QAbstractButton
{
public:
    CategoryChip(const QString &text, QWidget *parent) : QAbstractButton(parent)
    {
        setText(text);
        setAccessibleName(text);
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the chip as the mouse enters and leaves, which the hover colour in
        // paintEvent depends on.
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(chipFont());
        // 28 leaves 14 pixels on either side of the centred text.
        return QSize(metrics.horizontalAdvance(text()) + 28, kPillHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppColors &colors = AppThemeContext::colors(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the one-pixel border on whole pixels, so it stays sharp and
        // inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = box.height() / 2;
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.primary);
        } else {
            painter.setPen(QPen(colors.border, 1));
            painter.setBrush(underMouse() ? colors.accent : colors.card);
        }
        painter.drawRoundedRect(box, radius, radius);
        painter.setFont(chipFont());
        painter.setPen(isChecked() ? colors.primaryForeground : colors.foreground);
        painter.drawText(box, Qt::AlignCenter, text());
    }

private:
    QFont chipFont() const { return AppThemeContext::text(this).labelLarge.withWeight(500).font(); }
};

} // namespace

CategoryPills::CategoryPills(std::function<void(int)> onSelected, QWidget *parent)
    : QScrollArea(parent), m_onSelected(std::move(onSelected))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    m_row = new QHBoxLayout(inner);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    // Takes the spare width, keeping the chips together at the start. Chips are inserted at their
    // own index, so it stays last.
    m_row->addStretch(1);
    setWidget(inner);
    // Drag to scroll with the mouse as with a finger; the strip bounces at its ends.
    QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
    QScrollerProperties properties = QScroller::scroller(viewport())->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QScrollerProperties::OvershootAlwaysOff);
    // scrollerProperties() returned a copy, so the change counts only once it is handed back.
    QScroller::scroller(viewport())->setScrollerProperties(properties);
}

QSize CategoryPills::sizeHint() const
{
    return QSize(QScrollArea::sizeHint().width(), kPillHeight);
}

QAbstractButton *CategoryPills::chip(const int index) const
{
    return index >= 0 && index < m_chips.size() ? m_chips[index] : nullptr;
}

// A selected name that is not among the categories leaves every chip unchecked.
void CategoryPills::setInputs(const QStringList &categories, const QString &selected)
{
    if (categories != m_categories) {
        m_categories = categories;
        // Later: the chip being clicked may be among them.
        for (QAbstractButton *chip : std::as_const(m_chips)) {
            m_row->removeWidget(chip);
            chip->hide();
            chip->deleteLater();
        }
        m_chips.clear();
        for (int i = 0; i < categories.size(); ++i) {
            auto *chip = new CategoryChip(categories[i], widget());
            // The index can be captured because a new list replaces all the chips.
            connect(chip, &QAbstractButton::clicked, this, [this, i] {
                // The chip's own toggle is not the selection: the caller decides.
                QPointer<CategoryPills> self(this);
                if (m_onSelected)
                    m_onSelected(i);
                // The callback may have destroyed this strip; no member can be touched after that.
                if (!self)
                    return;
                // Qt has already toggled the clicked chip, so the checks are put back to the
                // selection in force. If the callback kept the old category, the click leaves no
                // trace. The lists are read as they stand now, since the callback may have called
                // setInputs().
                for (int j = 0; j < m_chips.size(); ++j)
                    m_chips[j]->setChecked(m_categories[j] == m_selected);
            });
            m_row->insertWidget(i, chip);
            m_chips.append(chip);
        }
    }
    // Stored even when the chips stay, as the click handler restores the checks from it.
    m_selected = selected;
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(m_categories[i] == selected);
}
