/*
 * Builds a placeholder from an icon tile, a title, a message and an optional button, stacked in
 * one column of limited width. That column is handed to CentredColumn, which places it by hand and
 * reports the height its wrapped text needs at the width it really gets. The result sits directly
 * in the widget or, when scrollable, inside a scroll area.
 */
#include "app/widgets/ui/empty_state_widget.h"

#include <algorithm>

#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"

namespace {

// Draws an icon on a rounded square of fixed size. Colours are looked up at each paint, so a
// repaint is enough to follow a theme change.
class IconTile final : public QWidget
{
public:
    IconTile(AppIconName icon, QWidget *parent) : QWidget(parent), m_icon(icon)
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &k = AppThemeContext::colors(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(k.muted);
        painter.drawRoundedRect(rect(), 10, 10);
        // A 20-pixel icon with 10 pixels on each side fills the 40-pixel tile exactly.
        AppIcons::paint(painter, m_icon, QRectF(10, 10, 20, 20), k.foreground);
    }

private:
    AppIconName m_icon;
};

// The empty state's column, centred at the width it is laid out at (its own maximum, or less),
// telling its layout the height it takes at that width. Centred by a layout's alignment instead,
// the column was measured at the layout's whole width but laid out narrower, and a wrapped
// message came out a line short and clipped.
class CentredColumn final : public QWidget
{
public:
    CentredColumn(QWidget *column, QWidget *parent) : QWidget(parent), m_column(column)
    {
        // Reparenting makes this widget the owner of the column, which no layout manages;
        // resizeEvent gives it its geometry.
        column->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QSize sizeHint() const override { return m_column->sizeHint(); }
    QSize minimumSizeHint() const override { return m_column->minimumSizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(const int width) const override
    {
        const int height = m_column->heightForWidth(columnWidth(width));
        // Qt answers -1 when a widget's height does not depend on its width; the plain hint stands
        // in then.
        return height >= 0 ? height : m_column->sizeHint().height();
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int width = columnWidth(this->width());
        const int height = heightForWidth(width);
        // With 600 by 500 available and a column 408 wide that needs 220, it lands at x = 96, y =
        // 140. When the column is taller than the space, max() holds it at y = 0, so its top stays
        // in view.
        m_column->setGeometry((this->width() - width) / 2,
                              std::max(0, (this->height() - height) / 2), width, height);
    }

private:
    int columnWidth(const int available) const
    {
        // Measuring and placing both go through this limit, so the height is computed for the
        // width that is used.
        return std::min(available, m_column->maximumWidth());
    }

    QWidget *m_column;
};

} // namespace

EmptyStateWidget::EmptyStateWidget(const AppIconName icon, const QString &title,
                                   const QString &message, const QString &actionLabel,
                                   std::function<void()> onAction, const bool scrollable,
                                   QWidget *parent)
    : QWidget(parent), m_title(title), m_message(message)
{
    // Has no parent yet; the CentredColumn made below adopts it on either branch.
    auto *content = new QWidget;
    // 360 for the text plus the 24-pixel margins on both sides, 408 in all.
    content->setMaximumWidth(360 + 48);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 40, 24, 40);
    column->setSpacing(0);
    column->addWidget(new IconTile(icon, content), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto *titleLabel = new KitLabel(title, &AppTextTheme::titleMedium, nullptr, content);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    column->addSpacing(4);
    auto *messageLabel =
        new KitLabel(message, &AppTextTheme::bodyMedium, &AppColors::mutedForeground, content);
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setWordWrap(true);
    column->addWidget(messageLabel);
    // The button needs both a label and a handler; with just one of them none is made.
    if (!actionLabel.isEmpty() && onAction) {
        column->addSpacing(16);
        m_button = kitButton(actionLabel, KitButtonVariant::outlined, content);
        connect(m_button, &QPushButton::clicked, this, [onAction] { onAction(); });
        column->addWidget(m_button, 0, Qt::AlignHCenter);
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (scrollable) {
        // Centred in the visible height and still draggable.
        auto *area = new QScrollArea(this);
        area->setFrameShape(QFrame::NoFrame);
        // Lets the holder grow to the viewport's height, which gives CentredColumn the spare room
        // to centre in, while taller content still scrolls.
        area->setWidgetResizable(true);
        area->viewport()->setAutoFillBackground(false);
        auto *holder = new QWidget;
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->addWidget(new CentredColumn(content, holder));
        area->setWidget(holder);
        outer->addWidget(area);
        const QWidget *window = parent ? parent->window() : nullptr;
        // Half the window's height, so 400 in a window 800 high, or no minimum without a parent.
        // It is read once here and does not follow later resizes.
        setMinimumHeight(window ? window->height() / 2 : 0);
    } else {
        outer->addWidget(new CentredColumn(content, this));
    }
}
