/*
 * Asks for the quantity of a bulk presentation, as a weight or as an amount of money, and hands
 * the weight back to the awaiting caller. The two fields mirror each other through the unit price:
 * typing in one rewrites the other. Only the weight field is read on confirming, so an amount
 * counts through the weight worked out from it. The dialog ends through the overlay, with a number
 * when confirmed and without one when cancelled.
 */
#include "app/widgets/pos/bulk_quantity_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "app/models/product_presentation.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/pos/pos_amount_text.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/money_input.h"
#include "platform/core/fixed_decimal.h"

using namespace Qt::StringLiterals;

namespace {

// Digits, at most one point or comma, digits.
void bulkDecimalFilter(QLineEdit *edit)
{
    // The validator matches the whole text: "12,5" passes and "1.2.3" cannot be typed. Empty text
    // matches too, so a field can be cleared.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"\\d*[.,]?\\d*"_s), edit));
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

} // namespace

// The presentation and the name are taken by value so that they live in the coroutine's frame; the
// lambda refers to them there, not to objects of the caller.
QCoro::Task<std::optional<double>> showBulkQuantityDialog(QWidget *context,
                                                          const ProductPresentation presentation,
                                                          const QString productName)
{
    QCoro::Task<QVariant> shown = showAppDialog(context, [&](AppOverlay &overlay) -> QWidget * {
        return new BulkQuantityDialog(overlay, presentation, productName);
    });
    const QVariant answer = co_await std::move(shown);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toDouble();
}

// A missing price becomes 0, which means no price throughout the dialog: no price line, a disabled
// amount field and no conversion. A weight can still be typed and confirmed.
BulkQuantityDialog::BulkQuantityDialog(AppOverlay &overlay, const ProductPresentation &presentation,
                                       const QString &productName)
    : KitSurface(Look{}, nullptr), m_overlay(overlay), m_unitPrice(presentation.precio.value_or(0))
{
    setObjectName(u"BulkQuantityDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    auto *title =
        new KitLabel(productName + u" · a granel"_s, &AppTextTheme::titleLarge, nullptr, this);
    title->setWordWrap(true);
    column->addWidget(title);
    if (m_unitPrice > 0) {
        column->addSpacing(6);
        m_priceLine = new KitLabel(u"Precio: "_s + AppFormat::money(m_unitPrice) + u" por "_s +
                                       presentation.unitSymbol,
                                   &AppTextTheme::bodySmall, &AppColors::mutedForeground, this);
        column->addWidget(m_priceLine);
    }
    column->addSpacing(16);

    m_weight = new QLineEdit;
    m_weight->setPlaceholderText(u"0.000"_s);
    bulkDecimalFilter(m_weight);
    column->addWidget(new AppField(u"Peso ("_s + presentation.unitSymbol + u")"_s, m_weight));
    column->addSpacing(12);

    m_amount = new QLineEdit;
    bulkDecimalFilter(m_amount);
    moneyInputDecoration(m_amount);
    m_amount->setEnabled(m_unitPrice > 0);
    column->addWidget(new AppField(u"Monto"_s, m_amount));

    m_error = new KitLabel(QString(), &AppTextTheme::bodySmall, &AppColors::destructive, this);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addSpacing(8);
    column->addWidget(m_error);
    column->addSpacing(16);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    m_cancel = kitButton(u"Cancelar"_s, KitButtonVariant::text, this);
    m_add = kitButton(u"Agregar"_s, KitButtonVariant::filled, this);
    actions->addWidget(m_cancel);
    actions->addWidget(m_add);
    column->addLayout(actions);
    setMinimumWidth(320);
    setMaximumWidth(420);

    // Only what the user types: the other field is written with setText, which is not an edit.
    connect(m_weight, &QLineEdit::textEdited, this, [this] { _onWeightChanged(); });
    connect(m_amount, &QLineEdit::textEdited, this, [this] { _onAmountChanged(); });
    connect(m_weight, &QLineEdit::returnPressed, this, [this] { _confirm(); });
    connect(m_amount, &QLineEdit::returnPressed, this, [this] { _confirm(); });
    connect(m_cancel, &QPushButton::clicked, &overlay, [host = &overlay] { host->finish(); });
    connect(m_add, &QPushButton::clicked, this, [this] { _confirm(); });
    // Deferred to the event loop, so the focus is set after construction is over; with the field
    // as context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_weight, [weight = m_weight] { weight->setFocus(); });
}

QString BulkQuantityDialog::errorText() const
{
    // isVisible() also depends on the parents, so an error already set reads as empty while the
    // dialog itself is not shown.
    return m_error->isVisible() ? m_error->text() : QString();
}

void BulkQuantityDialog::setError(const QString &error)
{
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

void BulkQuantityDialog::_onWeightChanged()
{
    if (m_writing)
        return;
    m_writing = true;
    const QString text = m_weight->text();
    // At a price of 12.5, typing 0.4 writes "5.00" as the amount. Text that does not parse leaves
    // the amount as it was; only empty text clears it.
    if (const std::optional<double> weight = posamount::parse(text); weight && m_unitPrice > 0)
        m_amount->setText(toStringAsFixed(*weight * m_unitPrice, 2));
    if (text.isEmpty())
        m_amount->clear();
    setError({});
    m_writing = false;
}

void BulkQuantityDialog::_onAmountChanged()
{
    if (m_writing)
        return;
    m_writing = true;
    const QString text = m_amount->text();
    // The inverse, to three decimals: 5 at a price of 12.5 writes "0.400". The price check also
    // keeps the division away from zero.
    if (const std::optional<double> amount = posamount::parse(text); amount && m_unitPrice > 0)
        m_weight->setText(toStringAsFixed(*amount / m_unitPrice, 3));
    if (text.isEmpty())
        m_weight->clear();
    setError({});
    m_writing = false;
}

void BulkQuantityDialog::_confirm()
{
    // The rounded weight is what counts: an amount of 10 at a price of 30 is confirmed as 0.333.
    // An amount of 0.01 at that price gives "0.000", which is refused like an empty field, and the
    // dialog stays open with the error.
    const std::optional<double> weight = posamount::parse(m_weight->text());
    if (weight && *weight > 0) {
        m_overlay.finish(*weight);
        return;
    }
    setError(u"Captura un peso o monto válido."_s);
}
