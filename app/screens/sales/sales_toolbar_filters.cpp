/*
 * Lets the user edit the sales history's filters in a sheet, and works out the dates, instants and
 * register choices those filters stand for. _openFilters copies the current filters into a shared
 * object; the sheet's controls change that object through the refresh callback they are given, and
 * the content is built again from it. The shared copy comes back when the sheet is applied and
 * nothing when it is dismissed, so the caller's own filters stay as they were until it takes the
 * result. The date button opens a second dialog and feeds its answer back by the same path.
 */
#include "app/screens/sales/sales_toolbar_filters.h"

#include <memory>

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/utils/app_format.h"
#include "app/widgets/common/filters_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/products/catalog_chip.h"
#include "app/widgets/ui/app_select.h"
#include "platform/core/date_time.h"

using namespace Qt::StringLiterals;

namespace {

struct Preset
{
    const char16_t *label;
    int days;
};

// The number counts days back from today, which is itself part of the range: 6 back plus today
// makes the 7 of the label.
constexpr Preset kPresets[] = {{u"Hoy", 0}, {u"7 días", 6}, {u"30 días", 29}};

QDate today()
{
    const DateTime now = DateTime::now();
    return QDate(now.year(), now.month(), now.day());
}

QString dayText(const QDate &day)
{
    return AppFormat::date(DateTime::local(day.year(), day.month(), day.day()));
}

using Copy = std::shared_ptr<SalesFilters>;
using BranchName = std::function<QString(const QString &)>;

// Takes its arguments by value because it is a coroutine: the click handler that starts it returns
// while the picker is still open, so the copy and the callback have to live in the coroutine's own
// frame until the answer comes.
QCoro::Task<void> pickInto(QPointer<QWidget> context, Copy copy, FiltersRefresh refresh)
{
    if (!context)
        co_return;
    QCoro::Task<std::optional<DayRange>> picking =
        SalesToolbarFilters::_pickDateRange(context, copy->days);
    const std::optional<DayRange> picked = co_await std::move(picking);
    // A dismissed picker leaves the days as they were; it does not clear them.
    if (!picked)
        co_return;
    refresh([copy, picked] { copy->days = picked; });
}

QWidget *heading(const QString &text)
{
    return new KitLabel(text, &AppTextTheme::titleSmall);
}

QWidget *chipRow(const QList<QWidget *> &chips)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *chip : chips)
        layout->addWidget(chip);
    layout->addStretch();
    return row;
}

// The checked state is set before the connection, so giving a chip its starting state does not run
// `changed`. The chip is also the connection's context, which drops the handler together with the
// chip.
CatalogChip *filterChip(const QString &label, const bool on, std::function<void(bool)> changed)
{
    auto *chip = new CatalogChip(label, CatalogChip::Kind::filter);
    chip->setChecked(on);
    QObject::connect(chip, &CatalogChip::clicked, chip, std::move(changed));
    return chip;
}

// The sheet's content for the copy as it stands; every change redraws it.
std::function<QWidget *(const FiltersRefresh &)> sheetBuilder(QPointer<QWidget> context, Copy copy,
                                                              std::vector<Branch> branches,
                                                              std::vector<CashRegister> registers,
                                                              BranchName branchName)
{
    // Captures by value, since the function runs again for later redraws, after sheetBuilder has
    // returned. `copy` is a shared pointer, so a new run sees what the handlers wrote in the
    // meantime.
    return [context, copy, branches, registers, branchName](const FiltersRefresh &refresh) {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);

        column->addWidget(heading(u"Fecha"_s));
        QList<QWidget *> presets;
        for (const Preset &preset : kPresets) {
            const DayRange range = SalesToolbarFilters::_presetRange(preset.days, today());
            // A chip is lit when the dates match, however they were chosen: with today 15 May,
            // picking 9 to 15 May by hand lights "7 días". The filters keep dates and not the
            // preset, so the same range no longer matches on the next day.
            const bool selected = copy->days && *copy->days == range;
            presets.append(filterChip(
                QString::fromUtf16(preset.label), selected, [copy, refresh, range](const bool on) {
                    // The change captures by reference, `on` included, so refresh has to run it
                    // before returning. pickInto captures by value instead.
                    refresh([&] { copy->days = on ? std::optional(range) : std::nullopt; });
                }));
        }
        column->addWidget(chipRow(presets));
        auto *rangeButton = kitButton(copy->days ? dayText(copy->days->first) + u" - "_s +
                                                       dayText(copy->days->second)
                                                 : u"Rango de fechas"_s,
                                      KitButtonVariant::outlined);
        rangeButton->setIcon(AppIcons::icon(AppIconName::calendar));
        QObject::connect(rangeButton, &QPushButton::clicked, rangeButton,
                         [context, copy, refresh] { pickInto(context, copy, refresh); });
        column->addWidget(rangeButton, 0, Qt::AlignLeft);

        // An invalid QVariant is the value of the "all" entry, here and in the register and
        // payment selects; their handlers turn it back into an empty optional.
        QList<AppSelect::Option> branchOptions{{QVariant(), u"Todas las sucursales"_s}};
        for (const Branch &branch : branches)
            branchOptions.append({branch.uid, branch.name});
        column->addWidget(new AppSelect(
            u"Sucursal"_s, copy->branch ? QVariant(*copy->branch) : QVariant(), branchOptions,
            [copy, refresh](const QVariant &value) {
                refresh([&] {
                    copy->branch = value.isValid() ? std::optional(value.toString()) : std::nullopt;
                    // The register list holds the chosen branch's registers, so one kept from
                    // another branch would go on filtering without being among the choices.
                    copy->cashRegister.reset();
                });
            }));

        QList<AppSelect::Option> registerOptions{{QVariant(), u"Todas las cajas"_s}};
        // Reads the branch while building, so it is the redraw after a change of branch that
        // narrows this list.
        for (const auto &[uid, label] :
             SalesToolbarFilters::registerChoices(registers, copy->branch, branchName))
            registerOptions.append({uid, label});
        column->addWidget(new AppSelect(
            u"Caja registradora"_s, copy->cashRegister ? QVariant(*copy->cashRegister) : QVariant(),
            registerOptions, [copy, refresh](const QVariant &value) {
                refresh([&] {
                    copy->cashRegister =
                        value.isValid() ? std::optional(value.toString()) : std::nullopt;
                });
            }));

        const QList<AppSelect::Option> methods{{QVariant(), u"Todos"_s},
                                               {int(PaymentMethod::cash), u"Efectivo"_s},
                                               {int(PaymentMethod::card), u"Tarjeta"_s},
                                               {int(PaymentMethod::transfer), u"Transferencia"_s}};
        column->addWidget(new AppSelect(
            u"Método de pago"_s, copy->payment ? QVariant(int(*copy->payment)) : QVariant(),
            methods, [copy, refresh](const QVariant &value) {
                // The enum travels as an int inside the QVariant and is cast back here, so the
                // options above must be built from the same enum.
                refresh([&] {
                    copy->payment = value.isValid() ? std::optional(PaymentMethod(value.toInt()))
                                                    : std::nullopt;
                });
            }));

        QList<AppSelect::Option> sorts;
        for (const SalesSortOption option : {SalesSortOption::dateDesc, SalesSortOption::dateAsc,
                                             SalesSortOption::totalDesc, SalesSortOption::totalAsc})
            sorts.append({int(option), salesSortLabel(option)});
        column->addWidget(new AppSelect(
            u"Ordenar por"_s, int(copy->sort), sorts, [copy, refresh](const QVariant &value) {
                // There is no "all" entry here because an order has to be set; an invalid value is
                // ignored and the current order stays.
                if (!value.isValid())
                    return;
                refresh([&] { copy->sort = SalesSortOption(value.toInt()); });
            }));

        column->addWidget(chipRow(
            {filterChip(
                 u"Solo ventas a crédito"_s, copy->creditOnly,
                 [copy, refresh](const bool on) { refresh([&] { copy->creditOnly = on; }); }),
             filterChip(u"Con devolución"_s, copy->withReturn, [copy, refresh](const bool on) {
                 refresh([&] { copy->withReturn = on; });
             })}));
        column->addStretch();
        return box;
    };
}

std::function<void()> resetOf(Copy copy)
{
    // Assigns to the shared object and does not replace the pointer, because the sheet's handlers
    // and _openFilters hold that same object. It goes back to the struct's defaults, not to the
    // filters the sheet was opened with.
    return [copy] { *copy = SalesFilters{}; };
}

} // namespace

int SalesFilters::activeCount() const
{
    // The order counts when it differs from the default: cash, a range of days and totalDesc give
    // 3, untouched filters give 0.
    return int(payment.has_value()) + int(branch.has_value()) + int(cashRegister.has_value()) +
           int(days.has_value()) + int(creditOnly) + int(withReturn) +
           int(sort != SalesSortOption::dateDesc);
}

namespace SalesToolbarFilters {

DayRange _presetRange(const int days, const QDate today)
{
    // With today 15 May, 6 gives 9 to 15 May; 0 gives today as both ends, a range of one day.
    return {today.addDays(-days), today};
}

std::pair<qint64, qint64> periodOf(const DayRange &days)
{
    const QDate &a = days.first;
    // The end comes from the next day's midnight, found by calendar and not by adding 24 hours, so
    // it also holds on a day that a clock change makes longer or shorter. For 30 to 31 May the
    // last instant is 1 June 00:00 less one microsecond.
    const QDate after = days.second.addDays(1);
    // Up to the last microsecond of the last day: a sale in the fraction of a second before
    // midnight belongs to its day, as every other screen counts it.
    return {DateTime::local(a.year(), a.month(), a.day()).microsecondsSinceEpoch(),
            DateTime::local(after.year(), after.month(), after.day()).microsecondsSinceEpoch() - 1};
}

std::vector<std::pair<QString, QString>>
registerChoices(const std::vector<CashRegister> &registers, const std::optional<QString> &branch,
                const std::function<QString(const QString &)> &branchName)
{
    std::vector<std::pair<QString, QString>> choices;
    for (const CashRegister &cashRegister : registers) {
        if (branch && cashRegister.branchId != *branch)
            continue;
        // A register "Caja 1" of the branch "Centro" reads "Caja 1 (Centro)", which tells apart
        // registers of the same name when no branch is chosen.
        choices.emplace_back(cashRegister.uid, cashRegister.name + u" ("_s +
                                                   branchName(cashRegister.branchId) + u")"_s);
    }
    return choices;
}

QCoro::Task<std::optional<DayRange>> _pickDateRange(QWidget *context,
                                                    const std::optional<DayRange> current)
{
    const QDate now = today();
    // The constant is 30 × 86 400 seconds in microseconds. Without a current range, a picker
    // opened on 31 May starts with 1 to 31 May.
    const DateTime monthAgo = DateTime::now().addMicroseconds(-2'592'000'000'000LL);
    const DayRange initial =
        current ? *current
                : DayRange{QDate(monthAgo.year(), monthAgo.month(), monthAgo.day()), now};
    QCoro::Task<std::optional<DayRange>> picking =
        showDayRangePicker(context, initial, QDate(2020, 1, 1), QDate(now.year() + 2, 12, 31));
    co_return co_await std::move(picking);
}

QCoro::Task<std::optional<SalesFilters>>
_openFilters(QWidget *context, const SalesFilters current, std::vector<Branch> branches,
             std::vector<CashRegister> registers,
             std::function<QString(const QString &)> branchName)
{
    // Shared between the sheet's closures and this coroutine, which reads it after the sheet has
    // answered.
    auto copy = std::make_shared<SalesFilters>(current);
    QCoro::Task<bool> asked =
        showFiltersSheet(context,
                         sheetBuilder(QPointer<QWidget>(context), copy, std::move(branches),
                                      std::move(registers), std::move(branchName)),
                         resetOf(copy));
    const bool applied = co_await std::move(asked);
    // An empty result means dismissed; a reset that was then applied comes back as a SalesFilters
    // holding its defaults.
    if (!applied)
        co_return std::nullopt;
    co_return *copy;
}

} // namespace SalesToolbarFilters
