// CheckoutModal: the customer's credit limit as a credit sale shows it, and its edit.

#include "app/screens/pos/checkout/checkout_modal.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/models/customer.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/permission_action.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_spinner.h"
#include "platform/core/fixed_decimal.h"

using namespace Qt::StringLiterals;
namespace rules = CheckoutRules;

// The label is made by the first buildLimitBlock; until then the text is empty.
QString CheckoutModal::limitLine() const
{
    return m_limitInfo ? m_limitInfo->text() : QString();
}

QString CheckoutModal::estimateText() const
{
    // isVisibleTo asks whether the box would show if the modal did, so the answer does not depend
    // on the modal being on screen.
    return m_estimateBox->isVisibleTo(this) ? m_estimate->text() : QString();
}

void CheckoutModal::buildLimitBlock(const Customer &customer)
{
    // render comes through here repeatedly; keeping the same customer's field preserves the typed
    // text, the cursor and the focus.
    if (m_limitField && m_limitBlockUid == customer.uid)
        return;
    // Keyed by the customer: another customer starts the field afresh.
    m_limitBlockUid = customer.uid;
    for (QWidget *child :
         m_limitBlock->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    m_limitField = moneyField(u"limite-"_s + customer.uid);
    // A limit of zero leaves the field blank. Filling it emits textChanged, whose call to render
    // returns at once because this already runs inside render.
    if (customer.creditLimit > 0)
        m_limitField->setText(toStringAsFixed(customer.creditLimit, 2));
    // textEdited fires for typing and not for setText, so the initial fill does not count as an
    // edit. The uid is kept with the text so that the edit stays tied to its customer.
    connect(m_limitField, &QLineEdit::textEdited, this,
            [this, uid = customer.uid](const QString &text) {
                m_limitCustomerUid = uid;
                m_limitText = text;
                render();
            });
    auto *row = new QWidget(m_limitBlock);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new AppField(u"Límite de crédito"_s, m_limitField, {}, false, row), 1);
    m_limitSave = kitButton(u"Guardar"_s, KitButtonVariant::outlined, row);
    m_limitSave->setObjectName(u"guardarLimite"_s);
    m_limitSave->setFixedHeight(44);
    auto *saveRow = new QHBoxLayout(m_limitSave);
    saveRow->setContentsMargins(0, 0, 0, 0);
    m_limitSpinner = new AppSpinner(16, 2, m_limitSave);
    m_limitSpinner->hide();
    saveRow->addWidget(m_limitSpinner, 0, Qt::AlignCenter);
    connect(m_limitSave, &QPushButton::clicked, this, [this] {
        // QCoro keeps the coroutine running after its Task is gone, and _saveCreditLimit shows a
        // failed write on screen itself.
        QCoro::Task<void> saving = _saveCreditLimit();
        Q_UNUSED(saving)
    });
    line->addWidget(m_limitSave, 0, Qt::AlignBottom);
    m_limitBlock->layout()->addWidget(row);
    row->show();
    m_limitInfo = new KitLabel(QString(), &AppTextTheme::bodySmall, nullptr, m_limitBlock);
    m_limitInfo->setWordWrap(true);
    m_limitBlock->layout()->addWidget(m_limitInfo);
    m_limitInfo->show();
}

std::optional<double> CheckoutModal::_editedLimit(const Customer &customer) const
{
    // Text typed for one customer must not become the limit of the next, so a different uid means
    // there is no edit.
    if (m_limitCustomerUid != customer.uid)
        return std::nullopt;
    return rules::_readAmount(m_limitText);
}

void CheckoutModal::renderLimitBlock(const Customer &customer, const double totalWithInterest)
{
    buildLimitBlock(customer);
    // Debt after this sale: a balance of 300, a total of 1000 and a down payment of 200 give 1100.
    // Available credit is counted before the sale, so a limit of 1500 shows 1200.
    const double debt =
        customer.creditBalance + totalWithInterest - rules::_readAmount(m_downPayment->text());
    const double available = std::max(customer.creditLimit - customer.creditBalance, 0.0);
    const bool mayEdit = m_state && m_state->auth().can(PermissionAction::editCustomers);
    m_limitField->setEnabled(mayEdit && !m_savingLimit);
    const std::optional<double> edited = _editedLimit(customer);
    // The field shows the limit rounded to two decimals, so a difference within the tolerance does
    // not count as a change.
    const bool changed =
        edited && std::abs(*edited - customer.creditLimit) > rules::kLimitChangeTolerance;
    m_limitSave->setVisible(mayEdit && changed);
    m_limitSave->setText(m_savingLimit ? QString() : u"Guardar"_s);
    m_limitSpinner->setVisible(m_savingLimit);
    if (const std::optional<QString> refusal = rules::_creditLimitError(customer, debt)) {
        m_limitInfo->setText(*refusal);
        m_limitInfo->setStyleRole(&AppTextTheme::bodySmall, &AppColors::destructive);
    } else {
        m_limitInfo->setText(u"Disponible: "_s + AppFormat::money(available) +
                             u" · Con esta venta debería "_s + AppFormat::money(debt));
        m_limitInfo->setStyleRole(&AppTextTheme::bodySmall, &AppColors::mutedForeground);
    }
}
