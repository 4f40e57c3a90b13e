/*
 * Hands the sale detail its credit section and payment dialog through two replaceable functions,
 * each kept in a function-local static and so shared by the whole program.
 */
#include "app/screens/sales/sale_credit_slot.h"

#include "app/models/sale.h"
#include "app/screens/customers/sale_credit_section.h"
#include "app/widgets/pos/pos_guard.h"

using namespace Qt::StringLiterals;

namespace {

SaleCreditSlot::SectionFactory &sectionFactory()
{
    static SaleCreditSlot::SectionFactory factory;
    return factory;
}

SaleCreditSlot::AbonoOpener &abonoOpener()
{
    static SaleCreditSlot::AbonoOpener opener = [](QWidget *context, AppState &state,
                                                   const Sale &sale) {
        posguard::guard(context, RegisterAbonoDialog::open(context, state, sale),
                        u"Registrar abono"_s);
    };
    return opener;
}

} // namespace

namespace SaleCreditSlot {

QWidget *section(AppState &state, const Sale &sale)
{
    if (!sale.creditDetails)
        return nullptr;
    // Unset by default, so the customers module's section is built; setting an empty factory
    // brings that back. An empty opener, by contrast, has no fallback.
    if (sectionFactory())
        return sectionFactory()(state, sale);
    return new SaleCreditDetailSection(state, sale);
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
