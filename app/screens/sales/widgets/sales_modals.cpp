/*
 * Provides two dialogs for the sales screens, one to return products of a sale and one to pick a
 * range of days, with the helpers that prepare their data. Both live in an overlay: a coroutine
 * opens the dialog and waits, the dialog answers through finish(), and the coroutine turns the
 * QVariant into a typed result. The return dialog keeps its state in parallel lists indexed by
 * row, which refresh() shows on the controls after a change; it stays open while the caller's
 * action runs. The date picker keeps a start and an end, and paintRange() brings calendar, summary
 * and button in line with them.
 */
#include "app/screens/sales/widgets/sales_modals.h"

#include <algorithm>
#include <exception>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/models/sale.h"
#include "app/models/sale_return.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_calendar.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_look.h"
#include "app/widgets/ui/row_group.h"
#include "platform/core/date_time.h"
#include "platform/store/local_store_error.h"

using namespace Qt::StringLiterals;

namespace {

QString dayText(const QDate &day)
{
    return AppFormat::date(DateTime::local(day.year(), day.month(), day.day()));
}

} // namespace

// A store error carries its text as a QString and is tried first; another exception's what() is
// read as UTF-8. The cast works on a pointer, so a failure of another type gives null and does not
// throw.
QString saleFailureText(const std::exception &failure)
{
    if (const auto *store = dynamic_cast<const LocalStoreError *>(&failure))
        return store->message();
    return QString::fromUtf8(failure.what());
}

// The row is returned without a parent, so the caller has to place it in a layout or widget that
// takes ownership.
QWidget *saleItemRow(const QString &name, const QString &detail, const QString &amount)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new KitLabel(name, &AppTextTheme::bodyMedium);
    title->setWeight(500);
    title->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(new KitLabel(detail, &AppTextTheme::bodySmall, &AppColors::mutedForeground));
    row->addLayout(texts, 1);
    auto *value = new KitLabel(amount, &AppTextTheme::bodyMedium);
    value->setTabular(true);
    row->addWidget(value, 0, Qt::AlignTop);
    return box;
}

// Adds up the sale's lines per product in base units, then keeps the products that still have
// something to return. Two boxes with a factor of 12 and a separate line of 3 units of the same
// product give one item with 27 sold.
std::vector<ReturnableSaleItem> buildReturnableItems(const Sale &sale,
                                                     const ProductQuantities &returned)
{
    std::vector<ReturnableSaleItem> items;
    for (const CartItem &line : sale.items) {
        // Returns are kept by product id, so a line without one cannot be matched. The negated
        // comparison also drops a quantity that is not a number.
        if (!line.productId || line.productId->isEmpty() || !(line.quantity > 0))
            continue;
        const double base = line.quantity * line.factorConversion;
        const auto known = std::find_if(items.begin(), items.end(), [&line](const auto &item) {
            return item.productId == *line.productId;
        });
        // Just the sold amount grows: the returned quantity is the product's total, read with its
        // first line, and adding it again would count it twice.
        if (known != items.end()) {
            known->sold += base;
            continue;
        }
        items.push_back({*line.productId, line.productName.value_or(u"Sin nombre"_s), base,
                         returned.value(*line.productId)});
    }
    // Done after the loop, because what is available depends on the product's whole sold amount
    // and not on a single line.
    std::erase_if(items, [](const ReturnableSaleItem &item) { return !(item.available() > 0); });
    // Names compare by character code, not by the rules of a language; products with equal names
    // keep the order of the sale.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto &a, const auto &b) { return a.name < b.name; });
    return items;
}

// m_chosen takes its size from m_items, so the class must declare m_items first: members are
// initialised in the order of their declaration. The arguments are moved from by then, and the
// body has to use the members.
SaleReturnDialog::SaleReturnDialog(AppOverlay &overlay, std::vector<ReturnableSaleItem> items,
                                   Confirm onConfirm, Refund refund)
    : KitSurface(Look{}, nullptr), m_overlay(overlay), m_items(std::move(items)),
      m_confirmAction(std::move(onConfirm)), m_refund(std::move(refund)),
      m_chosen(m_items.size(), 0.0)
{
    setObjectName(u"SaleReturnDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addWidget(new KitLabel(u"Devolución de venta"_s, &AppTextTheme::titleLarge));
    column->addSpacing(6);
    auto *hint = new KitLabel(
        u"Puedes devolver parcial o completamente. Cantidades en unidad base del producto."_s,
        &AppTextTheme::bodySmall, &AppColors::mutedForeground);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addSpacing(16);
    QList<QWidget *> rows;
    // Rows are made in the order of m_items, which gives a row's buttons and labels the same index
    // as its item and its chosen quantity.
    for (int i = 0; i < int(m_items.size()); ++i)
        rows.append(_row(i));
    column->addWidget(new RowGroup(rows));
    // Without a refund function the row is left out, and refresh() and refundText() test the label
    // before using it.
    if (m_refund) {
        // What goes back to the customer, before the return is confirmed.
        column->addSpacing(16);
        auto *refundRow = new QHBoxLayout;
        auto *refundLabel = new KitLabel(u"Reembolso al cliente"_s, &AppTextTheme::titleSmall);
        m_refundAmount = new KitLabel(QString(), &AppTextTheme::titleMedium);
        m_refundAmount->setObjectName(u"Reembolso"_s);
        m_refundAmount->setTabular(true);
        refundRow->addWidget(refundLabel, 1);
        refundRow->addWidget(m_refundAmount);
        column->addLayout(refundRow);
    }
    column->addSpacing(20);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    m_close = kitButton(u"Cerrar"_s, KitButtonVariant::outlined, this);
    m_confirm = kitButton(u"Confirmar"_s, KitButtonVariant::filled, this);
    m_confirm->setIcon(
        AppIcons::icon(AppIconName::assignmentReturn, &AppColors::primaryForeground));
    actions->addWidget(m_close);
    actions->addWidget(m_confirm);
    column->addLayout(actions);
    // Wide enough for a row's three numbers on one line, narrower on a phone.
    setMinimumWidth(AppThemeContext::isCompact(&overlay) ? 300 : 460);
    setMaximumWidth(560);

    connect(m_close, &QPushButton::clicked, &overlay, [host = &overlay] { host->finish(false); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    // Needs the rows and both buttons to exist. It fills the empty quantity labels and, with
    // nothing chosen yet, leaves Confirm disabled.
    refresh();
    // The focus waits for the event loop, since the dialog is not shown while its constructor
    // runs. The button is the timer's context, so nothing runs if it is gone by then.
    if (!m_plus.empty())
        QTimer::singleShot(0, m_plus.front(), [plus = m_plus.front()] { plus->setFocus(); });
}

QCoro::Task<bool> SaleReturnDialog::open(QWidget *context, std::vector<ReturnableSaleItem> items,
                                         Confirm onConfirm, Refund refund)
{
    QCoro::Task<QVariant> shown = showAppDialog(context, [&](AppOverlay &overlay) -> QWidget * {
        // Moves out of the coroutine's parameters, so this builder can make the dialog just once.
        return new SaleReturnDialog(overlay, std::move(items), std::move(onConfirm),
                                    std::move(refund));
    });
    const QVariant answer = co_await std::move(shown);
    // True when the return was applied; the close button answers false, and an answer without a
    // value also counts as false.
    co_return answer.isValid() && answer.toBool();
}

SaleReturnDialog::Refund SaleReturnDialog::refundOf(const Sale &sale)
{
    // Holds its own copy of the sale, so the function can outlive the Sale it was made from. It
    // sums the amounts per product, so the dialog shows one figure for the whole choice.
    return [sale](const ProductQuantities &quantities) {
        const ProductAmounts returned(quantities.begin(), quantities.end());
        double total = 0;
        for (const auto &[productId, amount] : saleReturnAmounts(sale, returned))
            total += amount;
        return total;
    };
}

QString SaleReturnDialog::detailText(const int row) const
{
    const ReturnableSaleItem &item = m_items.at(std::size_t(row));
    return u"Vendidos: "_s + AppFormat::number(item.sold) + u" · Devueltos: "_s +
           AppFormat::number(item.returned) + u" · Disponibles: "_s +
           AppFormat::number(item.available());
}

QString SaleReturnDialog::refundText() const
{
    return m_refundAmount ? u"Reembolso al cliente "_s + m_refundAmount->text() : QString();
}

// Products left at zero are omitted, so the refund and the confirm action see just what is being
// returned, in base units.
ProductQuantities SaleReturnDialog::chosenQuantities() const
{
    ProductQuantities quantities;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_chosen[i] > 0)
            quantities.set(m_items[i].productId, m_chosen[i]);
    }
    return quantities;
}

// Must be called once per row, in ascending order: it appends to the lists that refresh() reads by
// index. The quantity label stays empty until that first refresh().
QWidget *SaleReturnDialog::_row(const int row)
{
    const ReturnableSaleItem &item = m_items.at(std::size_t(row));
    auto *box = new QWidget;
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(16, 10, 12, 10);
    line->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new KitLabel(item.name, &AppTextTheme::bodyMedium);
    name->setWeight(500);
    name->setWordWrap(true);
    texts->addWidget(name);
    auto *detail =
        new KitLabel(detailText(row), &AppTextTheme::bodySmall, &AppColors::mutedForeground);
    detail->setWordWrap(true);
    texts->addWidget(detail);
    line->addLayout(texts, 1);
    auto *minus = kitIconButton(AppIconName::remove, 20, u"Quitar uno"_s);
    auto *quantity = new KitLabel(QString(), &AppTextTheme::bodyLarge);
    quantity->setTabular(true);
    quantity->setAlignment(Qt::AlignCenter);
    quantity->setMinimumWidth(44);
    auto *plus = kitIconButton(AppIconName::add, 20, u"Agregar uno"_s);
    line->addWidget(minus);
    line->addWidget(quantity);
    line->addWidget(plus);
    connect(minus, &QToolButton::clicked, this, [this, row] { step(row, -1); });
    connect(plus, &QToolButton::clicked, this, [this, row] { step(row, 1); });
    m_minus.push_back(minus);
    m_plus.push_back(plus);
    m_quantity.push_back(quantity);
    m_detail.push_back(detail);
    return box;
}

void SaleReturnDialog::step(const int row, const double delta)
{
    if (m_applying)
        return;
    const double available = m_items.at(std::size_t(row)).available();
    double &chosen = m_chosen.at(std::size_t(row));
    // Clamping lets a fractional rest be returned in full: with 2.5 available, plus gives 1, 2,
    // 2.5, and minus then gives 1.5, 0.5, 0. std::clamp needs `available` not to be below zero,
    // which buildReturnableItems ensures by dropping such items.
    chosen = std::clamp(chosen + delta, 0.0, available);
    refresh();
}

// Derives the controls' state from m_chosen and m_applying, so whoever changes either must call it
// afterwards. While a return is being applied, the step, close and confirm buttons are all
// disabled.
void SaleReturnDialog::refresh()
{
    bool any = false;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_quantity[i]->setText(AppFormat::number(m_chosen[i]));
        m_minus[i]->setEnabled(!m_applying && m_chosen[i] > 0);
        m_plus[i]->setEnabled(!m_applying && m_chosen[i] < m_items[i].available());
        any = any || m_chosen[i] > 0;
    }
    if (m_refundAmount)
        m_refundAmount->setText(AppFormat::money(m_refund(chosenQuantities())));
    m_close->setEnabled(!m_applying);
    m_confirm->setEnabled(!m_applying && any);
    m_confirm->setText(m_applying ? u"Aplicando..."_s : u"Confirmar"_s);
}

// Runs the caller's action with the dialog open, closes it with true on success, and on failure
// shows the reason and keeps the chosen quantities for another try.
QCoro::Task<void> SaleReturnDialog::confirm()
{
    // The Return key calls this without going through the button, so the button's state is checked
    // here too; it stops a second run and a return of nothing.
    if (m_applying || !m_confirm->isEnabled())
        co_return;
    // The dialog can be destroyed while the action is awaited. After that point no member may be
    // touched until this pointer has been tested.
    const QPointer<SaleReturnDialog> self(this);
    ProductQuantities quantities = chosenQuantities();
    // Set before the first suspension, so a click or key that arrives during the wait finds the
    // dialog busy.
    m_applying = true;
    refresh();
    QString failure;
    try {
        QCoro::Task<void> storing = m_confirmAction(std::move(quantities));
        co_await storing;
    } catch (const std::exception &e) {
        failure = saleFailureText(e);
    } catch (...) {
        failure = u"No se pudo aplicar la devolución."_s;
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        m_overlay.finish(true);
        co_return;
    }
    showAppSnack(this, failure, AppSnackKind::error);
    m_applying = false;
    refresh();
}

// Return confirms from wherever the key reaches the dialog; confirm() itself decides whether there
// is anything to do.
void SaleReturnDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        confirm();
        return;
    }
    KitSurface::keyPressEvent(event);
}

QCoro::Task<std::optional<DayRange>> showDayRangePicker(QWidget *context, const DayRange initial,
                                                        const QDate first, const QDate last)
{
    QCoro::Task<QVariant> shown = showAppDialog(context, [&](AppOverlay &overlay) -> QWidget * {
        return new DayRangePicker(overlay, initial, first, last);
    });
    const QVariant answer = co_await std::move(shown);
    // The picker answers with a list of two dates. Cancelling finishes without a value, which
    // reads as an empty list and gives no range.
    const QVariantList days = answer.toList();
    if (days.size() != 2 || !days[0].toDate().isValid() || !days[1].toDate().isValid())
        co_return std::nullopt;
    co_return DayRange{days[0].toDate(), days[1].toDate()};
}

DayRangePicker::DayRangePicker(AppOverlay &overlay, const DayRange initial, const QDate first,
                               const QDate last)
    : KitSurface(Look{}, nullptr), m_overlay(overlay), m_calendar(new KitCalendar),
      m_summary(new KitLabel(QString(), &AppTextTheme::titleMedium)),
      m_accept(kitButton(u"Aceptar"_s, KitButtonVariant::filled)), m_start(initial.first),
      m_end(initial.second)
{
    setObjectName(u"DayRangePicker"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);
    column->addWidget(new KitLabel(u"Rango de fechas"_s, &AppTextTheme::labelMedium,
                                   &AppColors::mutedForeground));
    column->addWidget(m_summary);
    m_calendar->setDateRange(first, last);
    // Opens the calendar at the end of the initial range, or at its start while the end is
    // missing.
    m_calendar->setSelectedDate(m_end.isValid() ? m_end : m_start);
    column->addWidget(m_calendar);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = kitButton(u"Cancelar"_s, KitButtonVariant::text, this);
    actions->addWidget(cancel);
    actions->addWidget(m_accept);
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, &overlay, [host = &overlay] { host->finish(); });
    connect(m_accept, &QPushButton::clicked, this, [this] {
        if (const std::optional<DayRange> picked = range())
            m_overlay.finish(QVariantList{picked->first, picked->second});
    });
    // Remembers the clicked day so that the activation a double click sends after it can be told
    // from one by keyboard.
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate &day) {
        m_clicked = day;
        pick(day);
    });
    // Return on a day picks it (a double click already did); on the picked end it accepts.
    connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate &day) {
        // Taken and cleared together, so one click cancels out one activation at most. With 1 to 5
        // May chosen by keyboard, Return on the 5th accepts, while Return on the 3rd starts a new
        // range there.
        const QDate clicked = std::exchange(m_clicked, QDate());
        if (range() && day == m_end && clicked != day)
            m_accept->click();
        else if (clicked != day)
            pick(day);
    });
    // The range's tint is the look's primary colour: painted again at a change of look.
    followLook(this, [this] { paintRange(); });
    QTimer::singleShot(0, m_calendar, [calendar = m_calendar] { calendar->setFocus(); });
}

std::optional<DayRange> DayRangePicker::range() const
{
    if (!m_start.isValid() || !m_end.isValid())
        return std::nullopt;
    return DayRange{m_start, m_end};
}

// Picking 10 and then 14 gives 10 to 14; a further 12 starts again at 12. With 12 still open, 9
// becomes the new start because it lies before it, and a second 12 makes a range of one day.
void DayRangePicker::pick(const QDate day)
{
    // A range being made waits for its end; a whole one starts again.
    if (m_start.isValid() && !m_end.isValid() && day >= m_start) {
        m_end = day;
    } else {
        m_start = day;
        m_end = QDate();
    }
    paintRange();
}

void DayRangePicker::paintRange()
{
    // The calendar keeps a format per date, and m_start and m_end have already changed by now, so
    // the old tint is removed with the range remembered from the last painting.
    if (m_painted) {
        for (QDate day = m_painted->first; day <= m_painted->second; day = day.addDays(1))
            m_calendar->setDateTextFormat(day, QTextCharFormat());
    }
    m_painted.reset();
    if (m_start.isValid()) {
        // A range still waiting for its end tints its first day alone.
        const QDate end = m_end.isValid() ? m_end : m_start;
        QTextCharFormat format;
        format.setBackground(AppColors::withOpacity(AppThemeContext::colors(this).primary, 0.22));
        for (QDate day = m_start; day <= end; day = day.addDays(1))
            m_calendar->setDateTextFormat(day, format);
        m_painted = DayRange{m_start, end};
    }
    if (!m_start.isValid())
        m_summary->setText(u"Elige el primer día"_s);
    else if (!m_end.isValid())
        m_summary->setText(dayText(m_start) + u" - …"_s);
    else
        m_summary->setText(dayText(m_start) + u" - "_s + dayText(m_end));
    // Follows the same range() that the accept handler reads, so the button is enabled just when
    // there is a whole range to hand over.
    m_accept->setEnabled(range().has_value());
}

void DayRangePicker::keyPressEvent(QKeyEvent *event)
{
    // With half a range the key goes on to the base class, and the dialog stays open for the
    // missing end.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && range()) {
        m_accept->click();
        return;
    }
    KitSurface::keyPressEvent(event);
}
