#include "app/screens/sales/sale_credit_slot.h"

#include <QVBoxLayout>

#include "app/models/sale.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/detail_row.h"

using namespace Qt::StringLiterals;

namespace {

SaleCreditSlot::SectionFactory &sectionFactory()
{
    static SaleCreditSlot::SectionFactory factory;
    return factory;
}

SaleCreditSlot::AbonoOpener &abonoOpener()
{
    static SaleCreditSlot::AbonoOpener opener;
    return opener;
}

// The terms stored with the sale, while no account section is plugged in.
QWidget *termsOf(const Sale &sale)
{
    auto *box = new QWidget;
    box->setObjectName(u"SaleCreditTerms"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    column->addWidget(new KitLabel(u"Detalle de crédito"_s, &AppTextTheme::titleSmall));
    column->addWidget(new DetailRow(u"Total venta"_s, AppFormat::money(sale.total), true));
    const double downPayment = sale.creditDetails->downPayment.value_or(0);
    if (downPayment > 0)
        column->addWidget(new DetailRow(u"Enganche"_s, AppFormat::money(downPayment), true));
    const qint64 months = sale.creditDetails->months.value_or(0);
    if (months > 0)
        column->addWidget(new DetailRow(u"Mensualidades"_s, QString::number(months) + u" meses"_s));
    return box;
}

} // namespace

namespace SaleCreditSlot {

QWidget *section(AppState &state, const Sale &sale)
{
    if (!sale.creditDetails)
        return nullptr;
    if (sectionFactory())
        return sectionFactory()(state, sale);
    return termsOf(sale);
}

const AbonoOpener &registerAbono()
{
    return abonoOpener();
}

void setSectionFactory(SectionFactory factory)
{
    sectionFactory() = std::move(factory);
}

void setRegisterAbono(AbonoOpener opener)
{
    abonoOpener() = std::move(opener);
}

} // namespace SaleCreditSlot
