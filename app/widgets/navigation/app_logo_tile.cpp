/*
 * Paints a square tile with the logo and opens a diagnostic dialog when the left button is held on
 * it. A press starts a single-shot timer and a release stops it, so a click shorter than the
 * interval has no effect. The dialog's text is taken once, from the navigator when one is found
 * and from the log otherwise, and both the text box and the clipboard use that snapshot.
 */
#include "app/widgets/navigation/app_logo_tile.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/services/app_log.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/navigation/app_navigator.h"

AppLogoTile::AppLogoTile(const int size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setFixedSize(size, size);
    // Single shot: however long the button is held, one press opens one dialog.
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(kLongPressMs);
    connect(&m_longPress, &QTimer::timeout, this, [this] { mostrarRegistro(this); });
}

void AppLogoTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppThemeContext::colors(this).sidebarBorder, 1));
    painter.setBrush(Qt::white);
    // The half-pixel inset puts the centre of the 1-pixel border on pixel centres, which keeps it
    // sharp and inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // A tile of 36 gets an inset of 5.4, which leaves a box of 25.2 for the logo.
    const double inset = m_size * 0.15;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Loaded at the first paint and shared by all tiles. A failed load is not retried: the image
    // stays null and the letter is painted from then on.
    static const QImage logo(QStringLiteral(":/assets/images/logo.png"));
    if (!logo.isNull()) {
        const QSizeF fitted = QSizeF(logo.size()).scaled(box.size(), Qt::KeepAspectRatio);
        painter.drawImage(
            QRectF(box.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted), logo);
        return;
    }
    // Without the image asset: the brand initial.
    QFont font = AppThemeContext::text(this).titleMedium.font();
    font.setPixelSize(int(box.height() * 0.8));
    painter.setFont(font);
    painter.setPen(QColor(0xFF171717));
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("V"));
}

void AppLogoTile::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_longPress.start();
}

void AppLogoTile::mouseReleaseEvent(QMouseEvent *)
{
    // The button is not checked, so releasing any of them cancels a pending long press.
    m_longPress.stop();
}

void AppLogoTile::mostrarRegistro(QWidget *context)
{
    QString text;
    if (const AppNavigator *navigator = AppNavigator::of(context)) {
        text = navigator->diagnosticText();
    } else {
        QStringList lines = AppLog::lineas();
        std::reverse(lines.begin(), lines.end());
        // Added after the reversal, otherwise this heading would end up last.
        lines.prepend(QStringLiteral("API: "));
        text = lines.join(u'\n');
    }
    QCoro::Task<QVariant> dialog = showAppDialog(context, [text](AppOverlay &overlay) {
        auto *panel = new KitSurface;
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(16);
        column->addWidget(new KitIconView(AppIconName::bug, 22, &AppColors::foreground, panel));
        column->addWidget(new KitLabel(QStringLiteral("Registro de diagnóstico"),
                                       &AppTextTheme::titleLarge, nullptr, panel));
        auto *box = new QPlainTextEdit(text, panel);
        box->setReadOnly(true);
        box->setObjectName(QStringLiteral("registro"));
        QFont mono = AppThemeContext::text(panel).bodyMedium.mono().font();
        mono.setPixelSize(12);
        box->setFont(mono);
        box->setFixedSize(640, 420);
        column->addWidget(box);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        auto *copy = kitButton(QStringLiteral("Copiar"), KitButtonVariant::outlined, panel);
        auto *close = kitButton(QStringLiteral("Cerrar"), KitButtonVariant::filled, panel);
        buttons->addWidget(copy);
        buttons->addWidget(close);
        column->addLayout(buttons);
        // The click handlers outlive this builder, so they hold the overlay weakly: once it is
        // destroyed the pointer reads as null.
        QPointer<AppOverlay> host(&overlay);
        QObject::connect(copy, &QPushButton::clicked, panel, [host, text, panel] {
            QApplication::clipboard()->setText(text);
            if (host && !host->isFinished())
                showAppSnack(panel, QStringLiteral("Registro copiado"));
        });
        QObject::connect(close, &QPushButton::clicked, panel, [host] {
            if (host)
                host->finish();
        });
        return panel;
    });
    // Nothing waits for the dialog: its result is unused, and the caller continues while it is
    // open.
    Q_UNUSED(dialog)
}
