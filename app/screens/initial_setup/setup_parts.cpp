/*
 * Draws and lays out the custom widgets of the initial setup: a segmented switch, chips, business
 * type cards, the grid that holds cards and the summary panel. The buttons paint themselves from
 * the theme's current colours and fonts, and their size hints use the same paddings as their
 * painting, so the two have to change together. The grid takes each card's height from its size
 * hint and sets the geometry itself, without a Qt layout. The switch and the cards rely on code
 * outside the button to settle which one is selected, while a chip toggles by itself. The summary
 * rebuilds its rows only when their content changes.
 */
#include "app/screens/initial_setup/setup_parts.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include "app/screens/registration/account_glyphs.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/kit_label.h"

namespace {

// One segment of the control.
class SegmentButton final : public QAbstractButton
{
public:
    SegmentButton(const QString &label, QWidget *parent) : QAbstractButton(parent)
    {
        setText(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(32);
        // Takes any extra width, so the segments share the track, but keeps the height of the
        // hint.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(AppThemeContext::text(this).labelLarge.font());
        // The hint leaves 16 pixels beside the text while painting elides at `width() - 8`, so a
        // segment can shrink by 8 pixels before its label is cut.
        return QSize(metrics.horizontalAdvance(text()) + 16, 32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppColors &c = AppThemeContext::colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The selected look takes precedence over the focus ring, which therefore shows only on an
        // unselected segment.
        if (isChecked()) {
            p.setPen(QPen(c.border, 1.0));
            p.setBrush(c.background);
            // A pen is centred on its path, so a 1 pixel outline is moved in by half a pixel to
            // stay inside the widget and fall on whole pixels.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        } else if (hasFocus()) {
            p.setPen(QPen(c.ring, 1.0));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        }
        p.setFont(AppThemeContext::text(this).labelLarge.font());
        p.setPen(isChecked() ? c.foreground : c.mutedForeground);
        p.drawText(rect(), Qt::AlignCenter,
                   QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, width() - 8));
    }
};

// Up to `lines` lines of `text` wrapped to `width`, the last cut with an ellipsis.
QString setupClampLines(const QString &text, const QFont &font, const int width, const int lines)
{
    // Lets Qt break the text and collects the pieces without line breaks, so the caller has to
    // draw the result with word wrap at the same font and width. With `lines` 3 and a text of five
    // lines, two pieces are added whole and the third pass adds the elided rest. A text that ends
    // exactly on the third line is returned uncut. `lines` must be at least 1; otherwise the count
    // never matches and the whole text comes back.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString shown;
    int count = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the line's length is read, since it decides how many
        // characters the line takes.
        line.setLineWidth(width);
        ++count;
        const QString piece = text.mid(line.textStart(), line.textLength());
        if (count == lines && line.textStart() + line.textLength() < text.size()) {
            // Elides everything from this line's start, not just the line's own piece: the piece
            // already fits the width and would get no ellipsis.
            shown +=
                QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        shown += piece;
        if (count == lines)
            break;
    }
    layout.endLayout();
    return shown;
}

} // namespace

SetupSegments::SetupSegments(const QStringList &labels, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    for (int i = 0; i < labels.size(); ++i) {
        auto *segment = new SegmentButton(labels.at(i), this);
        row->addWidget(segment, 1);
        m_segments.append(segment);
        // Qt has already toggled the checkable button when `clicked` arrives, so clicking the
        // selected segment has just unchecked it. `setCurrent` checks it again, which keeps one
        // segment selected. `chosen` is emitted for such a repeated click too, and `current()`
        // already holds the new index by then.
        connect(segment, &QAbstractButton::clicked, this, [this, i] {
            setCurrent(i);
            emit chosen(i);
        });
    }
    // Selects the first segment without emitting `chosen`, so an owner that needs the initial
    // choice reads `current()`.
    setCurrent(0);
}

// Emits no `chosen`, and `setChecked` does not raise `clicked`, so calling this from code cannot
// loop back through the click handler. `index` must belong to a segment: any other value unchecks
// them all and is still what `current()` returns.
void SetupSegments::setCurrent(const int index)
{
    m_current = index;
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments.at(i)->setChecked(i == index);
}

void SetupSegments::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppThemeContext::colors(this).muted);
    // The layout's 3 pixel margin leaves this track visible around the segments, which are painted
    // on top of it.
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

// The label is kept as the button's text, which both the size hint and the painting read. Being
// checkable, the chip flips its own state on a click.
SetupChip::SetupChip(const QString &glyph, const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_glyph(glyph)
{
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
}

QSize SetupChip::sizeHint() const
{
    const QFontMetrics metrics(AppThemeContext::text(this).labelLarge.font());
    // Left padding, glyph, gap, text, right padding. The first three add up to 38, where painting
    // starts the text. A label 100 pixels wide gives a hint of 152, and painting then has 152 - 38
    // - 12 = 102 pixels for it.
    return QSize(12 + 18 + 8 + metrics.horizontalAdvance(text()) + 14, 36);
}

void SetupChip::paintEvent(QPaintEvent *)
{
    const AppColors &c = AppThemeContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    p.setPen(QPen(on ? c.primary : (hasFocus() ? c.ring : c.border), 1.0));
    p.setBrush(on ? AppColors::withOpacity(c.primary, c.tintAlpha) : c.card);
    // The radius is half the hinted height of 36, which makes the ends fully round.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    const QColor ink = on ? c.primary : c.foreground;
    // The check mark takes the place of the chip's own glyph in the same rectangle, so the label
    // does not move when the state changes.
    AccountGlyphs::paint(p, on ? QStringLiteral("check") : m_glyph,
                         QRectF(12, (height() - 18) / 2.0, 18, 18), ink);
    p.setFont(AppThemeContext::text(this).labelLarge.font());
    p.setPen(on ? c.foreground : c.foreground);
    p.drawText(QRect(38, 0, width() - 38 - 12, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// Not checkable, unlike the chip: a click only raises the button's signals, and the card looks
// chosen once its owner calls `setChosen`. The owner also has to clear the card chosen before.
_BusinessTypeCard::_BusinessTypeCard(const QString &key, const QString &glyph, const QString &label,
                                     const QString &description, QWidget *parent)
    : QAbstractButton(parent), m_key(key), m_glyph(glyph), m_label(label),
      m_description(description)
{
    setText(label);
    setAccessibleName(label);
    setAccessibleDescription(description);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void _BusinessTypeCard::setChosen(const bool chosen)
{
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    update();
}

QSize _BusinessTypeCard::sizeHint() const
{
    // Always reserves three description lines, however short the text is, so cards with the same
    // fonts are equally high. With a title 20 high and a line spacing of 16 that is 14 + 28 + 6 +
    // 48 + 14 = 110.
    const AppTextTheme &text = AppThemeContext::text(this);
    const int title = QFontMetrics(text.labelLarge.font()).height();
    const int lines = QFontMetrics(text.bodySmall.font()).lineSpacing() * 3;
    return QSize(kMaxWidth, 14 + std::max(28, title) + 6 + lines + 14);
}

void _BusinessTypeCard::paintEvent(QPaintEvent *)
{
    const AppColors &c = AppThemeContext::colors(this);
    const AppTextTheme &text = AppThemeContext::text(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double border = m_chosen ? 2.0 : 1.0;
    p.setPen(QPen(m_chosen ? c.primary : (hasFocus() ? c.ring : c.border), border));
    p.setBrush(underMouse() || hasFocus() ? c.accent : c.card);
    // The inset follows the pen: half of 1 or 2 pixels, so the thicker border grows inwards and is
    // not clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 12,
                      12);
    const QRect inner = rect().adjusted(14, 14, -14, -14);
    AccountGlyphs::paint(p, m_glyph, QRectF(inner.x(), inner.y(), 24, 24),
                         m_chosen ? c.primary : c.foreground);
    const QFont titleFont = text.labelLarge.font();
    p.setFont(titleFont);
    p.setPen(c.foreground);
    // Must stay the same expression as in `sizeHint`. At a height of 110 the inner height is 82,
    // and 82 - 28 - 6 leaves 48 for the description, exactly three lines of 16.
    const int titleHeight = std::max(28, QFontMetrics(titleFont).height());
    p.drawText(QRect(inner.x() + 34, inner.y(), inner.width() - 34, 24),
               Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(m_label, Qt::ElideRight, inner.width() - 34));
    const QFont bodyFont = text.bodySmall.font();
    p.setFont(bodyFont);
    p.setPen(c.mutedForeground);
    p.drawText(QRect(inner.x(), inner.y() + titleHeight + 6, inner.width(),
                     inner.height() - titleHeight - 6),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               setupClampLines(m_description, bodyFont, inner.width(), 3));
}

CardGrid::CardGrid(const int minWidth, const int maxWidth, const int gap, QWidget *parent)
    : QWidget(parent), m_min(minWidth), m_max(maxWidth), m_gap(gap)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void CardGrid::addCard(QWidget *card)
{
    card->setParent(this);
    m_cards.append(card);
    // `setParent` hides a widget, so the card has to be shown again. Its position comes later,
    // from `resizeEvent`.
    card->show();
    updateGeometry();
}

// One calculation serves both measuring and placing, so the height reported to the parent layout
// agrees with where the cards end up. With `apply` false nothing is moved.
int CardGrid::arrange(const int width, const bool apply) const
{
    if (m_cards.isEmpty())
        return 0;
    // n columns have only n - 1 gaps, hence the gap added to the width. For widths 220 to 280 and
    // a gap of 12, a grid of 700 gives 712 / 232 = 3 columns of (700 - 24) / 3 = 225. A grid of
    // 400 gives one column, capped at 280 and centred with `left` 60. Below the least width there
    // is still one column, as narrow as the grid.
    const int columns = std::max(1, (width + m_gap) / (m_min + m_gap));
    const int cardWidth = std::min(m_max, (width - m_gap * (columns - 1)) / columns);
    const int used = cardWidth * columns + m_gap * (columns - 1);
    const int left = std::max(0, (width - used) / 2);
    int y = 0;
    int rowHeight = 0;
    for (int i = 0; i < m_cards.size(); ++i) {
        const int column = i % columns;
        if (column == 0 && i > 0) {
            // A finished row moves `y` by its tallest card. `y` stays at the top of the last row,
            // so the total has no gap at the end: five cards 110 high in three columns give 122 +
            // 110 = 232.
            y += rowHeight + m_gap;
            rowHeight = 0;
        }
        const int h = m_cards.at(i)->sizeHint().height();
        if (apply)
            m_cards.at(i)->setGeometry(left + column * (cardWidth + m_gap), y, cardWidth, h);
        rowHeight = std::max(rowHeight, h);
    }
    return y + rowHeight;
}

int CardGrid::heightForWidth(const int width) const
{
    return arrange(width, false);
}

QSize CardGrid::sizeHint() const
{
    // Measured at the width of a single card, so with the business cards' limits this is the
    // height of one column holding them all.
    return QSize(m_max, arrange(m_max, false));
}

void CardGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

_SetupSummary::_SetupSummary(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 8);
    column->setSpacing(0);
    column->addWidget(new KitLabel(QStringLiteral("Así quedará tu configuración inicial"),
                                   &AppTextTheme::titleSmall, nullptr, this));
    column->addSpacing(8);
    // The rows get a layout of their own, so `setRows` can empty it without touching the title
    // above.
    m_list = new QVBoxLayout;
    m_list->setSpacing(0);
    column->addLayout(m_list);
}

void _SetupSummary::setRows(const Rows &rows)
{
    if (rows == m_rows)
        return;
    m_rows = rows;
    // `takeAt` hands over the item, and deleting an item does not delete its widget, so both are
    // deleted here. The row's labels go with it as its children. The loop ends when `takeAt` gives
    // null for the empty layout.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto &[label, value] : rows) {
        auto *row = new QWidget(this);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 10, 0, 10);
        line->setSpacing(12);
        line->addWidget(
            new KitLabel(label, &AppTextTheme::bodyMedium, &AppColors::mutedForeground, row), 0,
            Qt::AlignTop);
        auto *shown = new KitLabel(value, &AppTextTheme::bodyMedium, nullptr, row);
        shown->setAlignment(Qt::AlignRight | Qt::AlignTop);
        shown->setWordWrap(true);
        // The value takes all the remaining width and wraps there, while the label keeps its
        // natural width at the top of the row.
        line->addWidget(shown, 1);
        row->setProperty("summaryRow", true);
        m_list->addWidget(row);
    }
    update();
}

// The first row with this label wins. An unknown label gives an empty string, which `isEmpty`
// cannot tell from a row with an empty value.
QString _SetupSummary::valueOf(const QString &label) const
{
    for (const auto &[name, value] : m_rows) {
        if (name == label)
            return value;
    }
    return {};
}

void _SetupSummary::paintEvent(QPaintEvent *)
{
    const AppColors &c = AppThemeContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.border, 1.0));
    p.setBrush(c.card);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // A thin line under each row.
    for (int i = 0; i < m_list->count(); ++i) {
        const QWidget *row = m_list->itemAt(i)->widget();
        if (!row)
            continue;
        // The rows are direct children of this widget, so their geometry is already in the
        // painter's coordinates. `bottom()` is the last pixel inside the row, and the 16 pixels at
        // each side match the layout's margins.
        p.fillRect(QRect(16, row->geometry().bottom(), width() - 32, 1), c.border);
    }
}
