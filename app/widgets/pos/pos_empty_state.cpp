/*
 * Lays out a centred column of icon tile, title, message and optional button once, in the
 * constructor. The outer layout fills the widget and centres the content in it, while the
 * content's width limit makes long texts wrap. The strings are also kept for the getters, and
 * changing them takes a new widget.
 */
#include "app/widgets/pos/pos_empty_state.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/material_icons.h"

namespace {

// Paints the rounded square behind the icon, taking its colours from the theme at each repaint.
// The 24-pixel glyph starts at 12, which centres it in the 48-pixel tile.
class PosEmptyTile final : public QWidget
{
public:
    PosEmptyTile(QString glyph, QWidget *parent) : QWidget(parent), m_glyph(std::move(glyph))
    {
        setFixedSize(48, 48);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &colors = AppThemeContext::colors(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.muted);
        painter.drawRoundedRect(rect(), 12, 12);
        MaterialIcons::paint(painter, m_glyph, QRectF(12, 12, 24, 24), colors.foreground);
    }

private:
    QString m_glyph;
};

} // namespace

PosEmptyState::PosEmptyState(const QString &glyph, const QString &title, const QString &message,
                             const QString &actionLabel, std::function<void()> onAction,
                             QWidget *parent)
    : QWidget(parent), m_glyph(glyph), m_title(title), m_message(message)
{
    auto *content = new QWidget(this);
    content->setMaximumWidth(420);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 32, 24, 32);
    // Automatic spacing is off because the gaps differ: 16 below the tile, 6 below the title and
    // 20 above the button.
    column->setSpacing(0);
    column->addWidget(new PosEmptyTile(glyph, content), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto *titleLabel = new KitLabel(title, &AppTextTheme::titleMedium, nullptr, content);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    column->addSpacing(6);
    auto *messageLabel =
        new KitLabel(message, &AppTextTheme::bodyMedium, &AppColors::mutedForeground, content);
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setWordWrap(true);
    column->addWidget(messageLabel);
    // Without a label no button is made: actionButton() stays null and the callback is dropped.
    if (!actionLabel.isEmpty()) {
        column->addSpacing(20);
        m_button = kitButton(actionLabel, KitButtonVariant::filled, content);
        // This must run before the connect below, which moves the callback away. A label without a
        // callback gives a visible but disabled button.
        m_button->setEnabled(bool(onAction));
        connect(m_button, &QPushButton::clicked, this, [onAction = std::move(onAction)] {
            if (onAction)
                onAction();
        });
        column->addWidget(m_button, 0, Qt::AlignHCenter);
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content, 0, Qt::AlignCenter);
}
