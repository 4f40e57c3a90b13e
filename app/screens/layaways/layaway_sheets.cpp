/*
 * Turns the loosely shaped layaway maps into texts, amounts and badges, and builds the contents of
 * the detail, payment and refund sheets from them. An absent key reads as an empty text or a zero
 * amount, so a partial map still gives a usable sheet. The money rules are free functions, so that
 * the text shown and the check made on submitting use the same arithmetic. The two forms send
 * nothing: they hold what was typed or chosen until their owner reads it.
 */
#include "app/screens/layaways/layaway_sheets.h"

#include <cmath>

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "app/providers/enterprise/enterprise_records.h"
#include "app/services/layaway_api.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/pos/pos_amount_text.h"
#include "app/widgets/ui/app_badge.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/money_input.h"
#include "app/widgets/common/key_burst.h"
#include "platform/core/date_time.h"
#include "platform/core/fixed_decimal.h"
#include "platform/core/finite_total.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace layaways {

namespace {

KitLabel *heading(const QString &title)
{
    auto *label = new KitLabel(title, &AppTextTheme::titleSmall);
    label->setContentsMargins(0, 12, 0, 4);
    return label;
}

// An absent amount counts as 0, so a caller that must tell missing from zero has to look up the
// key itself.
double amountAt(const Json &map, const char *key)
{
    const Json *value = map.is_object() ? json::firstPresent(map, {key}) : nullptr;
    return value ? LayawayApi::monto(*value) : 0;
}

} // namespace

// A "cliente" that is not an object, such as a bare text, counts as no customer.
QString customerName(const Json &layaway)
{
    const Json *customer = layaway.is_object() ? json::firstPresent(layaway, {"cliente"}) : nullptr;
    return customer && customer->is_object() ? shownText(text(*customer, "nombre")) : QString();
}

// Built on the first call and kept, so the reference stays valid for callers that loop over it.
// "por_vencer" is a filter but not a value badge() expects in "estado": there it is a separate
// flag.
const QList<Option> &stateFilters()
{
    static const QList<Option> options = {{u"vigente"_s, u"Vigentes"_s},
                                          {u"por_vencer"_s, u"Por vencer"_s},
                                          {u"vencido"_s, u"Vencidos"_s},
                                          {u"liquidado"_s, u"Liquidados"_s},
                                          {u"cancelado"_s, u"Cancelados"_s}};
    return options;
}

QString stateFilterLabel(const QString &key)
{
    for (const Option &option : stateFilters()) {
        if (option.key == key)
            return option.label;
    }
    // An unknown key is its own label, so a title is never blank because of it.
    return key;
}

// The key that RefundForm starts with has to be one of these.
const QList<Option> &refundDestinations()
{
    static const QList<Option> options = {{u"efectivo"_s, u"Efectivo (sale de la caja)"_s},
                                          {u"monedero"_s, u"Monedero del cliente"_s}};
    return options;
}

QString text(const Json &map, const char *key)
{
    const Json *value = map.is_object() ? json::firstPresent(map, {key}) : nullptr;
    return value ? json::textForm(*value) : QString();
}

Badge badge(const Json &layaway)
{
    const Json *dueSoon =
        layaway.is_object() ? json::firstPresent(layaway, {"por_vencer"}) : nullptr;
    // Tested before the state, because a layaway about to fall due can still say "vigente" and the
    // warning would be lost. Only a real boolean counts: the text "true" or the number 1 is passed
    // over.
    if (dueSoon && dueSoon->is_boolean() && dueSoon->get<bool>())
        return {u"Por vencer"_s, AppBadgeVariant::warning};
    const QString estado = text(layaway, "estado");
    if (estado == u"vigente"_s)
        return {u"Vigente"_s, AppBadgeVariant::success};
    if (estado == u"vencido"_s)
        return {u"Vencido"_s, AppBadgeVariant::destructive};
    if (estado == u"liquidado"_s)
        return {u"Liquidado"_s, AppBadgeVariant::outline};
    if (estado == u"cancelado"_s)
        return {u"Cancelado"_s, AppBadgeVariant::outline};
    // A state not known here is still shown, in its own words.
    return {shownText(estado), AppBadgeVariant::outline};
}

QString fecha(const Json *value)
{
    if (!value)
        return QString();
    const std::optional<DateTime> parsed = DateTime::tryParse(json::textForm(*value));
    // Converted to local time before the day is taken: an instant at 03:00 UTC belongs to the
    // previous day at UTC-6.
    return parsed ? AppFormat::date(parsed->toLocal()) : QString();
}

bool isOpen(const Json &layaway)
{
    const QString estado = text(layaway, "estado");
    return estado == u"vigente"_s || estado == u"vencido"_s;
}

// Multiplying by a percentage gives the retained part directly in cents, which is why the rounding
// comes before the division by 100. For 333.33 paid and 10 percent, 3333.3 rounds to 3333, so
// 33.33 is kept and 300.00 goes back.
double refund(const double paid, const double pct)
{
    // The retained part is pct percent of what was paid, to the cent, halves away from zero.
    return paid - std::round(paid * pct) / 100;
}

QString refundDescription(const double paid, const double pct)
{
    const double back = refund(paid, pct);
    if (pct > 0)
        return u"Se devuelve "_s + AppFormat::money(back) + u" (retiene "_s +
               toStringAsFixed(pct, 0) + u" % de "_s + AppFormat::money(paid) + u")."_s;
    return u"Se devuelve "_s + AppFormat::money(back) + u" de lo pagado."_s;
}

bool paymentInRange(const double amount, const double balance)
{
    // The form offers the balance rounded to two decimals, which can lie slightly above the real
    // one. A balance of 99.996 is offered as 100.00, and that passes the limit of 100.001, while
    // 100.01 doesn't. An amount of 0, which is also what unreadable text gives, is refused.
    return amount > 0 && amount <= balance + 0.005;
}

QString paymentRangeText(const double balance)
{
    return u"El abono va de "_s + AppFormat::money(0.01) + u" a "_s + AppFormat::money(balance) +
           u"."_s;
}

// Returns a widget without a parent, so the caller has to give it an owner. Rows for a sale or a
// refund appear only when the layaway has them, while the total, paid and balance rows are always
// there.
QWidget *detailContent(const Json &layaway)
{
    auto *box = new QWidget;
    box->setObjectName(u"LayawayDetail"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const Badge state = badge(layaway);
    auto *tag = new AppBadge(state.text, state.variant);
    tag->setObjectName(u"layawayBadge"_s);
    column->addWidget(tag, 0, Qt::AlignLeft);
    column->addSpacing(8);
    column->addWidget(
        new DetailRow(u"Total"_s, AppFormat::money(amountAt(layaway, "total")), true));
    column->addWidget(
        new DetailRow(u"Pagado"_s, AppFormat::money(amountAt(layaway, "pagado")), true));
    column->addWidget(
        new DetailRow(u"Saldo"_s, AppFormat::money(amountAt(layaway, "saldo")), true));
    if (layaway.is_object() && json::firstPresent(layaway, {"venta_folio"}))
        column->addWidget(new DetailRow(u"Venta"_s, shownText(text(layaway, "venta_folio"))));
    // An absent amount reads as 0, so this one test covers both no refund and a refund of nothing.
    if (const double returned = amountAt(layaway, "monto_devuelto"); returned > 0)
        column->addWidget(new DetailRow(u"Devuelto"_s, AppFormat::money(returned), true));

    column->addWidget(heading(u"Artículos"_s));
    const Json *lines = layaway.is_object() ? json::firstPresent(layaway, {"detalles"}) : nullptr;
    // A missing or malformed list leaves its heading with no rows under it.
    if (lines && lines->is_array()) {
        for (const Json &line : *lines) {
            // Outside text bounded, and no amount that overflowed shown as a figure.
            const std::optional<double> amount =
                finiteProduct(amountAt(line, "precio_unitario"), amountAt(line, "cantidad"));
            column->addWidget(new DetailRow(
                shownText(text(line, "nombre")) + u" × "_s + shownText(text(line, "cantidad")),
                amount ? AppFormat::money(*amount) : u"\u2014"_s, true));
        }
    }
    column->addWidget(heading(u"Abonos"_s));
    const Json *payments = layaway.is_object() ? json::firstPresent(layaway, {"abonos"}) : nullptr;
    if (payments && payments->is_array()) {
        for (const Json &payment : *payments) {
            // The ready-made label wins, and the method's key stands in only when the label is
            // absent.
            const QString label = shownText(json::firstPresent(payment, {"etiqueta_pago"})
                                                ? text(payment, "etiqueta_pago")
                                                : text(payment, "metodo_pago"));
            column->addWidget(
                new DetailRow(fecha(json::firstPresent(payment, {"fecha"})) + u" · "_s + label,
                              AppFormat::money(amountAt(payment, "monto")), true));
        }
    }
    return box;
}

// The starting method is the first one given, or "efectivo" when the list is empty, so methodKey()
// has a value even if the select is never touched.
PaymentForm::PaymentForm(const double balance, const std::vector<EnterprisePaymentMethod> &methods,
                         QWidget *parent)
    : QWidget(parent), m_amount(new QLineEdit),
      m_methodKey(methods.empty() ? u"efectivo"_s : methods.front().key)
{
    setObjectName(u"LayawayPaymentForm"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_amount->setObjectName(u"layawayPaymentAmount"_s);
    moneyInputFormatters(m_amount);
    ignoresScannerEnter(m_amount);
    moneyInputDecoration(m_amount);
    // Filled with the full balance, so paying everything off takes no typing.
    m_amount->setText(toStringAsFixed(balance, 2));
    column->addWidget(new AppField(u"Monto"_s, m_amount));
    QList<AppSelect::Option> options;
    for (const EnterprisePaymentMethod &method : methods)
        options.append({method.key, method.name});
    m_method =
        new AppSelect(u"Método de pago"_s, m_methodKey, options, [this](const QVariant &value) {
            // An invalid value means nothing was chosen: the earlier key stays, so the form
            // doesn't lose its method.
            if (value.isValid())
                m_methodKey = value.toString();
        });
    column->addWidget(m_method);
    // The sheet opens on its first field, ready to type over the balance.
    QTimer::singleShot(0, m_amount, [field = m_amount] {
        // Runs from the event loop, after the constructor has returned and the caller could place
        // the form in its sheet. The field is the timer's context, so nothing runs if it is
        // destroyed first.
        field->setFocus();
        field->selectAll();
    });
}

double PaymentForm::amount() const
{
    // Unreadable text becomes 0, which paymentInRange() then refuses, so no separate error is
    // needed.
    return posamount::orZero(m_amount->text());
}

RefundForm::RefundForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"LayawayRefundForm"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QList<AppSelect::Option> options;
    for (const Option &option : refundDestinations())
        options.append({option.key, option.label});
    m_destination =
        new AppSelect(u"Cómo se devuelve"_s, m_key, options, [this](const QVariant &value) {
            // As in the payment form, an invalid value keeps the destination already held.
            if (value.isValid())
                m_key = value.toString();
        });
    column->addWidget(m_destination);
    // Delayed for the same reason as the payment form's focus: inside the constructor the form is
    // not yet in a sheet.
    QTimer::singleShot(0, m_destination, [select = m_destination] { select->setFocus(); });
}

} // namespace layaways
