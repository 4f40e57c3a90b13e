/*
 * Keeps one result, m_choice, fed either by the list of held lots or by the fields for a new lot;
 * m_new tells which of the two counts. The constructor reads the held lots once, and the list's
 * options carry indexes into m_lots, so that order must not change later. User changes arrive
 * through pick(), the code field's handler or setExpiry(), and each of them reports through
 * m_onChanged. problem() judges the choice, and validate() puts its message on a field.
 */
#include "app/widgets/products/lot_picker.h"

#include <algorithm>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/repositories/stock_rules.h"
#include "app/utils/quantity_format.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/pos/pos_date_picker.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/field_row.h"
#include "platform/core/date_time.h"

using namespace Qt::StringLiterals;

namespace {

// The list value for a new lot; it is negative so that it cannot clash with an index into m_lots.
// The value -2 stands for nothing picked.
constexpr int kNewLot = -1;

QString dateText(const std::optional<QDate> &date)
{
    return date ? date->toString(u"dd/MM/yyyy"_s) : u"Elegir fecha"_s;
}

} // namespace

std::vector<LotPicker::HeldLot> LotPicker::heldLots(const Product &product,
                                                    const QString &warehouseUid)
{
    std::vector<HeldLot> lots;
    for (const ProductLot &lot : product.lots) {
        // Written as a negation so that a NaN quantity is dropped too, along with zero and
        // negative ones.
        if (lot.warehouseId.value_or(QString()) != warehouseUid || !(lot.quantity > 0))
            continue;
        HeldLot held;
        held.code = stockrules::normalizedLotCode(lot.lotCode);
        // The lot's calendar day, as the store matches it.
        if (lot.expirationDate)
            held.expiry = QDate(lot.expirationDate->year(), lot.expirationDate->month(),
                                lot.expirationDate->day());
        held.quantity = lot.quantity;
        lots.push_back(held);
    }
    // Lots with a date come first, the earliest leading, and undated ones go last; the plain
    // comparison of std::optional would put the undated ones first. Equal dates, or two missing
    // ones, are ordered by code.
    std::stable_sort(lots.begin(), lots.end(), [](const HeldLot &a, const HeldLot &b) {
        if (a.expiry != b.expiry)
            return a.expiry && (!b.expiry || *a.expiry < *b.expiry);
        return a.code < b.code;
    });
    return lots;
}

// The unit comes from product.kind, which must be set.
QString LotPicker::lotText(const Product &product, const HeldLot &lot)
{
    QStringList parts;
    // Only the display changes for this code; the lot keeps it as its value.
    if (product.trackLots)
        parts << (lot.code == u"LEGACY"_s ? u"Sin código"_s : lot.code);
    // The word takes a capital only when it opens the text, that is, when no lot code stands
    // before it.
    if (lot.expiry)
        parts << (parts.isEmpty() ? u"Caduca "_s : u"caduca "_s) +
                     lot.expiry->toString(u"dd/MM/yyyy"_s);
    parts << formatQuantity(lot.quantity) + u' ' + product.kind->unitSymbol;
    return parts.join(u" · "_s);
}

LotPicker::LotPicker(const Product &product, const QString &warehouseUid, const Choice &initial,
                     std::function<void(const Choice &)> onChanged, QWidget *parent)
    : QWidget(parent), m_tracksLots(product.trackLots), m_tracksExpiry(product.trackExpiry),
      m_unit(product.kind->unitSymbol), m_lots(heldLots(product, warehouseUid)), m_choice(initial),
      m_onChanged(std::move(onChanged))
{
    setObjectName(u"LotPicker"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The held lot the line already names, if any.
    int chosen = -2;
    // What the product does not track counts as equal, so a product with expiry only matches by
    // day alone. An initial choice with neither code nor day matches nothing, and the first match
    // wins. The initial code is normalized because the held ones already are.
    for (std::size_t i = 0; i < m_lots.size(); ++i) {
        const bool sameCode =
            !m_tracksLots || stockrules::normalizedLotCode(initial.lotCode) == m_lots[i].code;
        const bool sameDay = !m_tracksExpiry || initial.expiry == m_lots[i].expiry;
        if ((initial.lotCode || initial.expiry) && sameCode && sameDay) {
            chosen = int(i);
            break;
        }
    }
    // The new-lot fields open when there is nothing to list, or when the line names a lot that is
    // not held: with L100 and L105 in stock, an initial L200 opens them with L200 filled in.
    m_new = m_lots.empty() || (chosen == -2 && (initial.lotCode || initial.expiry));

    if (!m_lots.empty()) {
        QList<AppSelect::Option> options{
            {QVariant(), m_tracksLots ? u"Elegir lote"_s : u"Elegir caducidad"_s}};
        for (std::size_t i = 0; i < m_lots.size(); ++i)
            options.append({int(i), lotText(product, m_lots[i])});
        options.append({kNewLot, m_tracksLots ? u"Lote nuevo"_s : u"Otra fecha"_s});
        const QVariant value = m_new         ? QVariant(kNewLot)
                               : chosen >= 0 ? QVariant(chosen)
                                             : QVariant();
        // The first option has an invalid value, which becomes -2 here and makes pick() clear the
        // choice.
        m_select = new AppSelect(
            m_tracksLots ? u"Lote"_s : u"Caducidad"_s, value, options,
            [this](const QVariant &picked) { pick(picked.isValid() ? picked.toInt() : -2); });
        m_select->setObjectName(u"LotSelect"_s);
        column->addWidget(m_select);
    }

    // A new lot: its code typed, its expiry picked on the calendar.
    m_newFields = new QWidget;
    QList<QWidget *> fields;
    if (m_tracksLots) {
        m_newLot = new QLineEdit(m_new ? initial.lotCode.value_or(QString()) : QString());
        m_newLot->setObjectName(u"NewLotCode"_s);
        m_newLot->setPlaceholderText(u"Ej. L2406"_s);
        m_newLotField = new AppField(m_lots.empty() ? u"Lote"_s : u"Lote nuevo"_s, m_newLot);
        // textEdited fires for the user's typing and not for setText(). Spaces around the code are
        // dropped, and a blank field counts as no code.
        connect(m_newLot, &QLineEdit::textEdited, this, [this](const QString &text) {
            const QString code = text.trimmed();
            m_choice.lotCode = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
            m_newLotField->setError({});
            if (m_onChanged)
                m_onChanged(m_choice);
        });
        fields.append(m_newLotField);
    }
    if (m_tracksExpiry) {
        m_expiry =
            kitButton(dateText(m_new ? initial.expiry : std::nullopt), KitButtonVariant::outlined);
        m_expiry->setObjectName(u"NewLotExpiry"_s);
        m_expiry->setIcon(AppIcons::icon(AppIconName::calendar));
        connect(m_expiry, &QPushButton::clicked, this, [this] {
            // The injectable clock's today, as every date of the application.
            const QDate today = DateTime::now().toQDateTime().date();
            // The lambda captures nothing and takes its state as parameters, which are copied into
            // the coroutine; captures would die with the temporary lambda at the first suspension.
            // The calendar opens on the current expiry, or six months ahead if there is none,
            // within a range from one year back to ten years ahead.
            [](QPointer<LotPicker> picker, QDate initialDay, QDate first,
               QDate last) -> QCoro::Task<void> {
                try {
                    QCoro::Task<std::optional<QDate>> asking =
                        showPosDatePicker(picker, initialDay, first, last);
                    const std::optional<QDate> picked = co_await std::move(asking);
                    // The widget may be destroyed while the calendar is open, in which case the
                    // QPointer is null. A calendar closed without a date leaves the expiry as it
                    // was.
                    if (picker && picked)
                        picker->setExpiry(picked);
                } catch (...) {
                    // The picker reports nothing of its own; the date simply stays.
                }
            }(this, m_choice.expiry.value_or(today.addMonths(6)), today.addYears(-1),
                           today.addYears(10));
        });
        m_expiryField = new AppField(u"Caducidad"_s, m_expiry);
        fields.append(m_expiryField);
    }
    auto *newColumn = new QVBoxLayout(m_newFields);
    newColumn->setContentsMargins(0, 0, 0, 0);
    newColumn->addWidget(new FieldRow(fields));
    column->addWidget(m_newFields);
    // A matched lot replaces the initial values with its own normalized code and date; with no
    // match the choice starts empty. m_onChanged is not called during construction, so a caller
    // that needs this result reads choice().
    if (!m_new)
        m_choice =
            chosen >= 0
                ? Choice{m_tracksLots ? std::optional<QString>(m_lots[std::size_t(chosen)].code)
                                      : std::nullopt,
                         m_lots[std::size_t(chosen)].expiry}
                : Choice{};
    showNewFields();
}

// Takes an index into m_lots, kNewLot, or any other value to clear the choice.
void LotPicker::pick(const int index)
{
    m_new = index == kNewLot;
    if (m_new) {
        // A code typed earlier comes back when the user returns to the new lot, but the date is
        // dropped, because it may belong to the held lot picked before. The button's text is reset
        // with it so that both agree.
        const QString code = m_newLot ? m_newLot->text().trimmed() : QString();
        m_choice.lotCode = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
        m_choice.expiry.reset();
        if (m_expiry)
            m_expiry->setText(dateText(std::nullopt));
    } else if (index >= 0 && index < int(m_lots.size())) {
        const HeldLot &lot = m_lots[std::size_t(index)];
        m_choice = {m_tracksLots ? std::optional<QString>(lot.code) : std::nullopt, lot.expiry};
    } else {
        m_choice = {};
    }
    // A message shown on the list was about the previous choice.
    if (m_select)
        m_select->field()->setError({});
    showNewFields();
    if (m_onChanged)
        m_onChanged(m_choice);
}

void LotPicker::showNewFields()
{
    m_newFields->setVisible(m_new);
}

// The stored date, the button text and the old error change together, before the callback runs. A
// null date brings back the button's prompt.
void LotPicker::setExpiry(const std::optional<QDate> &date)
{
    m_choice.expiry = date;
    if (m_expiry)
        m_expiry->setText(dateText(date));
    if (m_expiryField)
        m_expiryField->setError({});
    if (m_onChanged)
        m_onChanged(m_choice);
}

QString LotPicker::problem(const bool exit) const
{
    if (!m_new) {
        // One part is enough here: pick() and the constructor copy code and expiry from the same
        // held lot, so they cannot be mixed.
        const bool picked = m_choice.lotCode || m_choice.expiry;
        if (!picked)
            return m_tracksLots ? u"Elige el lote"_s : u"Elige la caducidad"_s;
        return {};
    }
    // Goods leave only from a lot the warehouse holds.
    if (exit)
        return m_lots.empty() ? u"Este almacén no tiene lotes de este producto para sacar."_s
                              : u"Una salida sale de un lote que existe: elígelo de la lista."_s;
    // The code is asked for before the date, so with both missing the message names only the lot.
    if (m_tracksLots && !m_choice.lotCode)
        return u"Escribe el lote"_s;
    if (m_tracksExpiry && !m_choice.expiry)
        return u"Elige la fecha de caducidad"_s;
    return {};
}

bool LotPicker::validate(const bool exit)
{
    const QString message = problem(exit);
    // All the messages are cleared first, so a field that has been put right does not keep its old
    // one.
    if (m_select)
        m_select->field()->setError({});
    if (m_newLotField)
        m_newLotField->setError({});
    if (m_expiryField)
        m_expiryField->setError({});
    if (message.isEmpty())
        return true;
    // The message goes where the user can act on it. An exit that names a new lot marks the list,
    // if there is one. An entry marks the code field while the code is missing, otherwise the
    // expiry. An exit with no lots to list falls through to the code field, or to the expiry field
    // for a product without codes.
    if (!m_new || (exit && m_select)) {
        if (m_select)
            m_select->field()->setError(message);
    } else if (m_tracksLots && !m_choice.lotCode && m_newLotField && !exit) {
        m_newLotField->setError(message);
    } else if (m_expiryField && !exit) {
        m_expiryField->setError(message);
    } else if (m_newLotField) {
        m_newLotField->setError(message);
    } else if (m_expiryField) {
        m_expiryField->setError(message);
    }
    return false;
}
