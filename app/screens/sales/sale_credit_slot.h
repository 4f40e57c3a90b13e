#pragma once

#include <functional>

class AppState;
class QWidget;
struct Sale;

// The place of a credit sale's account in the sale detail: the credit section under the detail
// rows and the "Registrar abono" action: the customers module's section and payment dialog,
// which a test may replace.
namespace SaleCreditSlot {

// Made for every sale with credit terms; owned by the caller.
using SectionFactory = std::function<QWidget *(AppState &state, const Sale &sale)>;
// Opens the payment dialog of the sale over `context` without waiting for it.
using AbonoOpener = std::function<void(QWidget *context, AppState &state, const Sale &sale)>;

QWidget *section(AppState &state, const Sale &sale);
// Null while no payment dialog is plugged in: the detail then offers no "Registrar abono".
const AbonoOpener &registerAbono();

void setSectionFactory(SectionFactory factory);
void setRegisterAbono(AbonoOpener opener);

} // namespace SaleCreditSlot
