/*
 * Gives the rental screens their common widgets, input factories and helpers for layouts, focus
 * and page lifetime. The painted widgets look their colours up in the theme at each paint and
 * store none. TapRow turns mouse and keyboard input into one callback, which may tear down the
 * list around it, so its handlers and clear() are written for widgets that vanish while their own
 * code runs. Widgets made without a parent belong to whoever places them in a layout.
 */
#include "app/screens/rentals/rental_ui.h"

#include <memory>

#include <QCoro/QCoroFuture>
#include <QFontMetrics>
#include <QFuture>
#include <QPromise>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "app/theme/app_theme.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/ui/app_scaffold.h"

namespace rentalui {

Glyph::Glyph(const QString &glyph, const int size, QColor AppColors::*color, QWidget *parent)
    : QWidget(parent), m_glyph(glyph), m_color(color)
{
    setFixedSize(size, size);
    // Clicks pass through to the parent, so a glyph inside a tappable row does not swallow the
    // tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Glyph::setColor(QColor AppColors::*color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void Glyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The member pointer picks the token out of the current colours here, so a repaint after a
    // theme change shows the new colour.
    MaterialIcons::paint(painter, m_glyph, QRectF(rect()), AppThemeContext::colors(this).*m_color);
}

void BarSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const AppColors &colors = AppThemeContext::colors(this);
    painter.fillRect(rect(), colors.background);
    painter.fillRect(QRect(0, 0, width(), 1), colors.border);
}

TapRow::TapRow(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
}

// An empty function makes the row inert again: arrow cursor, out of the tab order and no tint.
// With a callback it takes focus by Tab but not by a click.
void TapRow::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_onTap ? Qt::TabFocus : Qt::NoFocus);
    update();
}

void TapRow::tap()
{
    if (m_onTap)
        m_onTap();
}

void TapRow::paintEvent(QPaintEvent *)
{
    // Keyboard focus is tinted like hover, so someone moving by Tab sees which row Enter or Space
    // will trigger.
    if (!(m_onTap && (m_hover || hasFocus())))
        return;
    QPainter painter(this);
    QColor tint = AppThemeContext::colors(this).muted;
    tint.setAlphaF(0.6);
    painter.fillRect(rect(), tint);
}

void TapRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release and only inside the row, so dragging off before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_onTap) {
        // The callback may rebuild the list this row belongs to.
        const std::function<void()> onTap = m_onTap;
        // The row may be on its way out after this call, so the handler returns without touching
        // it again.
        onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TapRow::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
         event->key() == Qt::Key_Space) &&
        m_onTap) {
        // Copied as in mouseReleaseEvent: if the call replaces m_onTap, the function that is
        // running must not be destroyed with it.
        const std::function<void()> onTap = m_onTap;
        onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TapRow::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void TapRow::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

KitLabel *muted(const QString &text, QWidget *parent)
{
    auto *label = new KitLabel(text, &AppTextTheme::bodySmall, &AppColors::mutedForeground, parent);
    label->setWordWrap(true);
    return label;
}

QWidget *vacio(const QString &texto)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("RentalVacio"));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(4, 12, 4, 12);
    auto *label = new KitLabel(texto, &AppTextTheme::bodyMedium, &AppColors::mutedForeground, box);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 1);
    return box;
}

QPushButton *button(const QString &text, const KitButtonVariant variant, const QString &glyph,
                    QWidget *parent)
{
    QPushButton *out = kitButton(text, variant, parent);
    if (!glyph.isEmpty()) {
        QColor AppColors::*ink = variant == KitButtonVariant::filled ? &AppColors::primaryForeground
                                 : variant == KitButtonVariant::destructive
                                     ? &AppColors::destructive
                                     : &AppColors::foreground;
        out->setIcon(MaterialIcons::icon(glyph, ink));
        out->setIconSize(QSize(18, 18));
    }
    return out;
}

QLineEdit *lineEdit(const QString &text, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setMinimumHeight(40);
    return edit;
}

QPlainTextEdit *textArea(const QString &text, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(text, parent);
    // Tab moves on to the next field instead of typing a tab character.
    edit->setTabChangesFocus(true);
    const int line = QFontMetrics(edit->font()).lineSpacing();
    // The 20 pixels come on top of the text lines: with a line spacing of 17 the area is between
    // 54 and 71 high.
    edit->setMinimumHeight(2 * line + 20);
    edit->setMaximumHeight(3 * line + 20);
    return edit;
}

void clear(QLayout *layout)
{
    // takeAt hands over the item, and deleting an item leaves its widget alive, so the widget is
    // dealt with separately. Hiding it first matters because deleteLater waits for the event loop,
    // and the old widget would stay on screen until then. Nested layouts are emptied before they
    // are deleted, for the same reason.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clear(inner);
        }
        delete item;
    }
}

void syncText(QLineEdit *edit, const QString &text)
{
    // A null field is ignored. Setting equal text would still move the cursor to the end, hence
    // the comparison.
    if (edit && edit->text() != text)
        edit->setText(text);
}

void syncText(QPlainTextEdit *edit, const QString &text)
{
    if (edit && edit->toPlainText() != text)
        edit->setPlainText(text);
}

void pressPrimary(QWidget *inside)
{
    for (QWidget *w = inside; w; w = w->parentWidget()) {
        // The walk ends at the nearest sheet, even when its button is missing or disabled, so an
        // outer sheet is never triggered by mistake.
        if (auto *sheet = qobject_cast<EntitySheetBody *>(w)) {
            if (QPushButton *primary = sheet->primaryButton(); primary && primary->isEnabled())
                primary->click();
            return;
        }
    }
}

QCoro::Task<void> untilDestroyed(QObject *object)
{
    // A QPromise cannot be copied, so the closure shares it, which also keeps it alive until the
    // signal fires. `object` must still exist when this is called, since its destroyed signal is
    // what finishes the promise.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> closed = promise->future();
    QObject::connect(object, &QObject::destroyed, [promise] { promise->finish(); });
    co_await closed;
}

void focusSoon(QWidget *widget)
{
    QPointer<QWidget> target(widget);
    // A zero timer runs once control is back in the event loop. With the widget as its context,
    // the call is dropped if the widget dies first.
    QTimer::singleShot(0, widget, [target] {
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    });
}

int bottomClearance(const QWidget *page)
{
    const QWidget *window = page->window();
    // On a compact window 56 + 16 = 72 goes to the button, and the other 24 of the 96 match the
    // space left on wide windows.
    const int width = window ? window->width() : page->width();
    // The floating button (56) and its margin (16) above the bottom bar, and some air.
    return width < AppScaffold::kCompactBelow ? 96 : 24;
}

} // namespace rentalui
