/*
 * Shows one month as a grid of day cells, with the contracts of the selected day listed beneath. A
 * new branch or version, the month arrows and the "Hoy" button all lead to _cargar(), which
 * replaces m_rentas and calls rebuild(); picking a day only rebuilds from the rentals already
 * held. m_mes and m_dia are the shown month and the selected day, and everything drawn follows
 * from them and m_rentas. Cells and tiles are made anew by rebuild(), so pointers obtained from
 * cells(), tiles() or vacio() should not be kept across one.
 */
#include "app/screens/rentals/rental_calendar.h"

#include <array>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/providers/rentals/rental_calendar_model.h"
#include "app/screens/rentals/rental_tile.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/services/api_exception.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/ui/row_group.h"

using namespace Qt::StringLiterals;

namespace {

// Month names of the "es" locale, from a fixed table as every date the application shows.
const std::array<const char *, 12> kCalendarMonths = {
    "enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
    "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};

// Drops the time of day, so the result can be compared by == with the dates of the grid.
QDate calendarToday()
{
    const DateTime now = DateTime::now();
    return QDate(now.year(), now.month(), now.day());
}

// The button shows only an icon, so the tooltip doubles as its accessible name. It is created
// without a parent and gets one from the layout the caller puts it in.
QToolButton *calendarArrow(const QString &glyph, const QString &tooltip)
{
    auto *button = new QToolButton;
    button->setIcon(MaterialIcons::icon(glyph, &AppColors::foreground));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(40, 40);
    button->setStyleSheet(u"QToolButton { border: none; background: transparent;"
                          u" border-radius: 8px; }"_s);
    return button;
}

} // namespace

// The state is fixed at construction: there are no setters, and a change of count or selection is
// shown by building another cell.
RentalDayCell::RentalDayCell(const int day, const int count, const bool today, const bool selected,
                             std::function<void()> onTap, QWidget *parent)
    : rentalui::TapRow(parent), m_day(day), m_count(count), m_today(today), m_selected(selected)
{
    setObjectName(u"RentalDayCell"_s);
    setOnTap(std::move(onTap));
    setMinimumSize(36, 48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Sets both the minimum and the maximum height, so 52 takes the place of the 48 above, while
    // the minimum width of 36 stays.
    setFixedHeight(52);
    setAccessibleName(QString::number(day));
}

void RentalDayCell::paintEvent(QPaintEvent *)
{
    const AppColors &k = AppThemeContext::colors(this);
    const AppTextTheme &text = AppThemeContext::text(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The grid has no spacing, so this inset makes the gap: 2.5 on each side leaves 5 between
    // neighbouring boxes. It also leaves room for the outline, which is centred on the edge and
    // reaches 0.75 beyond it when 1.5 wide.
    const QRectF box = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    painter.setPen(QPen(m_today ? k.primary : k.border, m_today ? 1.5 : 1));
    painter.setBrush(m_selected ? k.accent : Qt::transparent);
    painter.drawRoundedRect(box, 10, 10);
    QFont number = text.bodyMedium.font();
    number.setWeight(m_today ? QFont::Bold : QFont::Normal);
    painter.setFont(number);
    painter.setPen(m_selected ? k.accentForeground : k.foreground);
    const int numberHeight = QFontMetrics(number).height();
    QFont small = text.labelSmall.font();
    const int smallHeight = QFontMetrics(small).height();
    // Number and count are centred as one block. In a cell 52 high the box is 47 high; with lines
    // of 20 and 14 the block is 34, so the number starts at 2.5 + 6.5 = 9 and the count at 29.
    // Without contracts only the 20 counts, and the number starts at 16.
    const double total = numberHeight + (m_count > 0 ? smallHeight : 0);
    const double top = box.top() + (box.height() - total) / 2;
    painter.drawText(QRectF(box.left(), top, box.width(), numberHeight), Qt::AlignCenter,
                     QString::number(m_day));
    if (m_count > 0) {
        painter.setFont(small);
        painter.setPen(k.primary);
        painter.drawText(QRectF(box.left(), top + numberHeight, box.width(), smallHeight),
                         Qt::AlignCenter, QString::number(m_count));
    }
}

// Builds the fixed frame once; only the labels, the grid and the list change later. Nothing is
// loaded here, because the branch is unknown until setParams().
RentalCalendario::RentalCalendario(ApiService &api, std::function<void(QString)> onAbrir,
                                   QWidget *parent)
    : QWidget(parent), m_api(api), m_onAbrir(std::move(onAbrir)),
      m_mes(rentalcalendar::_primerDia(calendarToday())), m_dia(calendarToday())
{
    setObjectName(u"RentalCalendario"_s);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    m_column = column;
    column->setContentsMargins(0, 12, 0, 24);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(4);
    m_prev = calendarArrow(u"chevron_left"_s, u"Mes anterior"_s);
    connect(m_prev, &QToolButton::clicked, this, [this] {
        // The same date serves as month and as selected day, so stepping with an arrow drops the
        // day picked before.
        const QDate previous = m_mes.addMonths(-1);
        _cambiarMes(previous, previous);
    });
    m_next = calendarArrow(u"chevron_right"_s, u"Mes siguiente"_s);
    connect(m_next, &QToolButton::clicked, this, [this] {
        const QDate next = m_mes.addMonths(1);
        _cambiarMes(next, next);
    });
    m_mesLabel = new KitLabel(QString(), &AppTextTheme::titleMedium, &AppColors::foreground);
    m_mesLabel->setAlignment(Qt::AlignCenter);
    auto *hoy = kitButton(u"Hoy"_s, KitButtonVariant::text);
    connect(hoy, &QPushButton::clicked, this, [this] {
        const QDate today = calendarToday();
        _cambiarMes(rentalcalendar::_primerDia(today), today);
    });
    m_hoy = hoy;
    header->addWidget(m_prev);
    header->addWidget(m_mesLabel, 1);
    header->addWidget(m_next);
    header->addWidget(hoy);
    column->addLayout(header);

    auto *weekdays = new QHBoxLayout;
    weekdays->setSpacing(0);
    for (const QString &day : {u"Lu"_s, u"Ma"_s, u"Mi"_s, u"Ju"_s, u"Vi"_s, u"Sa"_s, u"Do"_s}) {
        auto *label = new KitLabel(day, &AppTextTheme::labelSmall, &AppColors::mutedForeground);
        label->setAlignment(Qt::AlignCenter);
        weekdays->addWidget(label, 1);
    }
    column->addLayout(weekdays);
    m_grid = new QGridLayout;
    m_grid->setSpacing(0);
    // Equal stretch and zero spacing, as in the weekday row above, keep the seven columns under
    // their labels.
    for (int c = 0; c < 7; ++c)
        m_grid->setColumnStretch(c, 1);
    column->addLayout(m_grid);
    column->addSpacing(10);
    m_diaLabel = new KitLabel(QString(), &AppTextTheme::titleMedium, &AppColors::foreground);
    column->addWidget(m_diaLabel);
    m_list = new QVBoxLayout;
    m_list->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_list);
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    // m_rentas is still empty, so this shows the current month without contracts and today as the
    // selected day.
    rebuild();
}

void RentalCalendario::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_column->setContentsMargins(0, 12, 0, rentalui::bottomClearance(this));
}

void RentalCalendario::setParams(const QString &sucursalUid, const int version)
{
    // m_version is empty until the first call, so that call gets through whatever its values.
    // After that, a different version reloads the same branch.
    if (m_version && sucursalUid == m_sucursal && version == *m_version)
        return;
    m_sucursal = sucursalUid;
    m_version = version;
    _cargar();
}

// The callers drop the returned task; the coroutine still runs on by itself, which is why it
// handles its own errors instead of letting them out.
QCoro::Task<void> RentalCalendario::_cargar()
{
    if (m_sucursal.isEmpty())
        co_return;
    // The widget may be destroyed while the load is suspended, so after the co_await each path
    // checks this pointer before touching a member.
    QPointer<RentalCalendario> self(this);
    // Numbers the loads. If load 4 is waiting when load 5 starts, the answer to 4 finds
    // m_generation at 5 and is dropped, even when both are for the same month.
    const int generation = ++m_generation;
    const QDate mes = m_mes;
    try {
        QCoro::Task<std::vector<Rental>> loading =
            rentalcalendar::cargarMes(m_api, m_sucursal, mes, [self, mes, generation] {
                return self && self->m_mes == mes && self->m_generation == generation;
            });
        std::vector<Rental> rentas = co_await std::move(loading);
        // Only the month still shown, and only the latest load of it.
        if (!self || m_mes != mes || generation != m_generation)
            co_return;
        // Replaced only on success: after an error the rentals held before stay in place.
        m_rentas = std::move(rentas);
        rebuild();
    } catch (const ApiException &e) {
        if (self)
            showAppSnack(this, e.mensaje(), AppSnackKind::error);
    } catch (const std::exception &e) {
        if (self)
            showAppSnack(this, u"No se pudo leer el calendario: "_s + QString::fromUtf8(e.what()),
                         AppSnackKind::error);
    }
}

// Redraws before loading, so the new month and its title appear at once while m_rentas still holds
// the earlier load. `dia` should lie in `mes`, since rebuild() looks it up among the days of that
// month. Choosing the month already shown loads it again.
void RentalCalendario::_cambiarMes(const QDate &mes, const QDate &dia)
{
    m_mes = rentalcalendar::_primerDia(mes);
    m_dia = dia;
    rebuild();
    _cargar();
}

void RentalCalendario::elegirDia(const int day)
{
    // A number the month lacks, such as 31 in April, gives an invalid date and is ignored. No load
    // follows, because the month stays the same.
    const QDate picked(m_mes.year(), m_mes.month(), day);
    if (!picked.isValid() || picked == m_dia)
        return;
    m_dia = picked;
    // The cell tapped is replaced: rebuild once its handler has returned.
    QMetaObject::invokeMethod(
        this, [this] { rebuild(); }, Qt::QueuedConnection);
}

QString RentalCalendario::mesTexto() const
{
    // QDate months run from 1 to 12 and the table from 0 to 11: month 3 of 2025 reads index 2 and
    // gives "marzo 2025".
    return QString::fromUtf8(kCalendarMonths[static_cast<size_t>(m_mes.month() - 1)]) + u' ' +
           QString::number(m_mes.year());
}

int RentalCalendario::filas() const
{
    return rentalcalendar::filas(m_mes);
}

// Reads the label, so after elegirDia() it still gives the former day until the queued rebuild has
// run.
QString RentalCalendario::diaTitulo() const
{
    return m_diaLabel->text();
}

void RentalCalendario::rebuild()
{
    m_mesLabel->setText(mesTexto());
    const std::map<QDate, std::vector<int>> porDia = rentalcalendar::_porDia(m_rentas, m_mes);
    rentalui::clear(m_grid);
    m_cells.clear();
    const QDate today = calendarToday();
    const int rows = rentalcalendar::filas(m_mes);
    // k counts cells row by row from Monday: k = 9 lands in row 1, column 2, the Wednesday of the
    // second week. Cells without a day are stored as null, so the index in m_cells stays equal to
    // k.
    for (int k = 0; k < rows * 7; ++k) {
        const std::optional<int> day = rentalcalendar::diaDeCelda(m_mes, k);
        if (!day) {
            m_cells.append(nullptr);
            continue;
        }
        const QDate date(m_mes.year(), m_mes.month(), *day);
        const auto found = porDia.find(date);
        const int count = found == porDia.end() ? 0 : static_cast<int>(found->second.size());
        const int number = *day;
        auto *cell = new RentalDayCell(number, count, date == today, date == m_dia,
                                       [this, number] { elegirDia(number); });
        m_grid->addWidget(cell, k / 7, k % 7);
        m_cells.append(cell);
    }

    m_diaLabel->setText(u"Contratos del "_s +
                        AppFormat::date(DateTime::local(m_dia.year(), m_dia.month(), m_dia.day())));
    rentalui::clear(m_list);
    m_tiles.clear();
    // Set again only when the day has no contracts; in that case the early return below leaves
    // m_tiles empty.
    m_vacio = nullptr;
    const auto found = porDia.find(m_dia);
    if (found == porDia.end() || found->second.empty()) {
        m_vacio = new RentalVacioBox(u"Sin contratos este día."_s);
        m_list->addWidget(m_vacio);
        return;
    }
    QList<QWidget *> rows2;
    for (const int index : found->second) {
        // The map holds positions in m_rentas, not rentals, so it is valid only for the list it
        // was made from and is computed anew on each rebuild.
        const Rental &renta = m_rentas[static_cast<size_t>(index)];
        // The handler keeps its own copies of the uid and the callback, because a later load
        // replaces m_rentas and with it the element `renta` refers to.
        const QString uid = renta.uid;
        const std::function<void(QString)> open = m_onAbrir;
        auto *tile = new RentalTile(renta, [open, uid] {
            if (open)
                open(uid);
        });
        rows2.append(tile);
        m_tiles.append(tile);
    }
    m_list->addWidget(new RowGroup(rows2));
}
