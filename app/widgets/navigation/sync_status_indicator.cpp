/*
 * Paints the sync button of the header and builds the detail sheet behind it. attach() looks for a
 * source up the widget tree and subscribes to its changes and to a stream of the pending count.
 * These signals end in update(), and paintEvent() works out the icon, tooltip, spinner and badge
 * from the state of that moment. A run asked for in the sheet raises m_reportRun, and
 * reportAskedRun() then follows the change signals until it can tell how the run ended.
 */
#include "app/widgets/navigation/sync_status_indicator.h"

#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/navigation/sync_status_source.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_spinner.h"
#include "app/widgets/ui/detail_row.h"

// The order of the tests is the priority. Offline with 3 pending sales and a message gives "Sin
// conexión · 3 por subir" and leaves the message out; online with the same values gives the error
// text, while the badge still carries the 3.
SyncStatusIndicator::Look SyncStatusIndicator::lookFor(const bool online, const int pending,
                                                       const std::optional<QString> &mensaje)
{
    if (!online)
        return {State::offline, AppIconName::cloudOff, &AppColors::mutedForeground,
                pending != 0 ? QStringLiteral("Sin conexión · %1 por subir").arg(pending)
                             : QStringLiteral("Sin conexión")};
    if (mensaje)
        return {State::error, AppIconName::syncProblem, &AppColors::warning,
                QStringLiteral("Error al sincronizar")};
    if (pending < 1)
        return {State::upToDate, AppIconName::cloudDone, &AppColors::foreground,
                QStringLiteral("Todo en la nube")};
    return {State::pending, AppIconName::cloudUpload, &AppColors::foreground,
            QStringLiteral("%1 por subir").arg(pending)};
}

SyncStatusIndicator::SyncStatusIndicator(QWidget *parent)
    : QToolButton(parent), m_spinner(new AppSpinner(18, 2, this))
{
    setFixedSize(40, 40);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // Centres the 18 px spinner in the 40 px button: (40 - 18) / 2 = 11.
    m_spinner->move(11, 11);
    m_spinner->hide();
    connect(this, &QToolButton::clicked, this, &SyncStatusIndicator::showDetail);
    // A first try; when the parent chain does not yet lead to a source, showEvent() tries again.
    attach();
}

void SyncStatusIndicator::showEvent(QShowEvent *event)
{
    QToolButton::showEvent(event);
    attach();
}

void SyncStatusIndicator::attach()
{
    // Show events repeat, so this keeps the signals from being connected twice. If the source is
    // destroyed the guarded pointer clears, and the next show looks for one again.
    if (m_source)
        return;
    m_source = SyncStatusSource::of(this);
    if (!m_source)
        return;
    connect(m_source, &SyncStatusSource::changed, this, [this] {
        update();
        reportAskedRun();
    });
    // The stream is taken once, for the life of this indicator.
    m_stream = m_source->ventasPorSubir(this);
    connect(m_stream, &PendingSalesStream::conteo, this, [this](const int ventas) {
        m_pending = ventas;
        update();
    });
    update();
}

// Uses two flags to tell the end of the requested run from other changes. A changed() that comes
// before the run has started finds m_runSeen false and is passed over; one during the run sets it;
// the first one after that with no run active shows the message.
void SyncStatusIndicator::reportAskedRun()
{
    if (!m_reportRun || !m_source)
        return;
    if (m_source->sincronizando()) {
        m_runSeen = true;
        return;
    }
    if (!m_runSeen)
        return;
    // Both flags drop before the message is shown, so later changes report nothing until the user
    // asks for another run.
    m_reportRun = false;
    m_runSeen = false;
    if (const std::optional<QString> mensaje = m_source->mensaje())
        showAppSnack(this, QStringLiteral("Error: ") + *mensaje, AppSnackKind::error);
    else
        showAppSnack(this, QStringLiteral("Sincronización completada exitosamente."),
                     AppSnackKind::success);
}

SyncStatusIndicator::Look SyncStatusIndicator::look() const
{
    const bool online = !m_source || m_source->online();
    return lookFor(online, m_pending, m_source ? m_source->mensaje() : std::nullopt);
}

bool SyncStatusIndicator::showsProgress() const
{
    return m_source && m_source->sincronizando();
}

void SyncStatusIndicator::paintEvent(QPaintEvent *)
{
    const Look current = look();
    // Compared first, because setToolTip() sends a change event on each call and this runs on
    // every repaint.
    if (toolTip() != current.text) {
        setToolTip(current.text);
        setAccessibleName(current.text);
    }
    const bool running = showsProgress();
    // While a run is active the spinner child stands in for both the icon and the badge, so
    // painting stops here.
    m_spinner->setVisible(running);
    if (running)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &k = AppThemeContext::colors(this);
    AppIcons::paint(painter, current.icon, QRectF(10, 10, 20, 20), k.*current.color);
    if (m_pending <= 0)
        return;
    const QString count = QString::number(m_pending);
    QFont font = AppThemeContext::text(this).labelSmall.font();
    font.setPixelSize(9);
    // At least 14 px wide, the same as the height, so a short count sits in a circle. A count 15
    // px wide gives a 21 px pill, which grows to the left because its right edge stays 2 px from
    // the button's edge.
    const int w = std::max(14, QFontMetrics(font).horizontalAdvance(count) + 6);
    const QRectF badge(width() - w - 2, 4, w, 14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(k.foreground);
    painter.drawRoundedRect(badge, 7, 7);
    painter.setFont(font);
    painter.setPen(k.background);
    painter.drawText(badge, Qt::AlignCenter, count);
}

void SyncStatusIndicator::showDetail()
{
    // Read once into locals that the sheet's builders capture by value, so the open sheet does not
    // follow later changes. The source stays a guarded pointer because a click may come after it
    // is gone.
    QPointer<SyncStatusSource> source = m_source;
    const bool online = !source || source->online();
    const int pending = m_pending;
    const std::optional<QString> mensaje = source ? source->mensaje() : std::nullopt;
    const std::optional<DateTime> last = source ? source->ultimaSync() : std::nullopt;
    const bool running = source && source->sincronizando();
    const bool offlineLogin = source && source->sinSesionEnLinea();

    EntitySheetOptions options;
    options.description =
        online ? QStringLiteral("Las ventas suben solas al haber internet.")
               : QStringLiteral("Sigue vendiendo: las ventas se guardan en el teléfono y suben "
                                "al volver la conexión.");
    const QPointer<SyncStatusIndicator> self(this);
    options.actions = [self, source, online, running,
                       offlineLogin](AppOverlay &overlay) -> QWidget * {
        QPushButton *button = nullptr;
        AppOverlay *host = &overlay;
        // Signing in needs a connection, so an offline session leads to the login button only when
        // online. Offline, the other branch shows a disabled "Esperando conexión".
        if (online && offlineLogin) {
            button = kitButton(QStringLiteral("Iniciar sesión en línea"));
            button->setIcon(AppIcons::icon(AppIconName::login, &AppColors::primaryForeground));
            QObject::connect(button, &QPushButton::clicked, host, [host, source] {
                host->finish();
                if (source)
                    source->logout();
            });
        } else {
            button = kitButton(online ? QStringLiteral("Sincronizar ahora")
                                      : QStringLiteral("Esperando conexión"));
            button->setIcon(AppIcons::icon(AppIconName::sync, &AppColors::primaryForeground));
            // Disabled during a run too, judged by the state when the sheet was opened.
            button->setEnabled(online && !running);
            QObject::connect(button, &QPushButton::clicked, host, [host, source, self] {
                host->finish();
                // The run shows in the indicator; how it ended, in a message.
                if (self)
                    self->m_reportRun = true;
                // m_reportRun has to be up before this call: the run may signal changed() before
                // the call returns, and reportAskedRun() ignores signals while the flag is down.
                if (source)
                    source->sincronizarTodo();
            });
        }
        button->setObjectName(QStringLiteral("syncAction"));
        button->setIconSize(QSize(18, 18));
        return button;
    };
    // The sheet's result is not needed, so the task is dropped on return; the sheet stays open
    // regardless.
    QCoro::Task<QVariant> sheet = showEntitySheet(
        this, QStringLiteral("Sincronización"),
        [online, pending, mensaje, last](AppOverlay &) -> QWidget * {
            auto *content = new QWidget;
            auto *column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            column->addWidget(
                new DetailRow(QStringLiteral("Conexión"), online ? QStringLiteral("En línea")
                                                                 : QStringLiteral("Sin conexión")));
            column->addWidget(
                new DetailRow(QStringLiteral("Ventas por subir"), QString::number(pending), true));
            column->addWidget(new DetailRow(QStringLiteral("Última sincronización"),
                                            last ? AppFormat::dateTime(last->toLocal())
                                                 : QStringLiteral("Nunca")));
            if (mensaje) {
                column->addSpacing(16);
                column->addWidget(new AppAlert(QStringLiteral("No se pudo sincronizar todo"),
                                               *mensaje, AppBadgeVariant::warning));
            }
            return content;
        },
        options);
    Q_UNUSED(sheet)
}
