/*
 * Lets the cashier choose the branch and register a ticket sells on, and open, close or move the
 * cash of that register's turn. A tap in the sheet ends it and starts elegir, which switches the
 * branch first, then puts the register on the cart, remembers it for the device and may go on to
 * the opening dialog. registerStep works out what would bring the ticket and the device's
 * remembered register back in line, and followDeviceRegister applies that from the event loop. The
 * sheets are coroutines, and the screen can be destroyed while one waits, so weak pointers are
 * tested before the screen is used again. A refusal by the cash provider is shown as a snack,
 * while an exception goes to posHandlerFailed.
 */
#include "app/screens/pos/pos_screen.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/screens/cash_management/cash_management_dialogs.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/pos/opcion_caja.h"
#include "app/widgets/pos/pos_failure.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/pos/pos_text.h"
#include "app/widgets/pos/quick_action_tile.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/money_input.h"

namespace {

// An amount typed in a money field: a comma is the decimal point; none when it is no number.
std::optional<double> posTypedAmount(const QString &text)
{
    QString normal = text.trimmed();
    normal.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = normal.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Starts at "0", which posTypedAmount reads as a real zero: enough to open a turn, refused for a
// movement. The edit has no parent yet, so the caller has to place it in one.
QLineEdit *posMoneyEdit(const QString &name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    moneyInputFormatters(edit);
    moneyInputDecoration(edit);
    edit->setText(QStringLiteral("0"));
    return edit;
}

// Empty when nobody is signed in, so the cash calls take a plain string in either case.
QString posUserUid(const AuthProvider &auth)
{
    return auth.currentUser() ? auth.currentUser()->uid : QString();
}

// One action that can be offered for a register. The id is also the result of the action sheet,
// and _showCashActionsForRegister compares it again once the sheet has ended, so a changed id has
// to change there too.
struct CashActionOption
{
    QString id;
    QString label;
    QString description;
    QString glyph;
    PermissionAction permission;
};

} // namespace

// Builds a section for each active branch: its name, then a row per register this user may sell
// on, or a single "Sin caja" row when there is none. Registers and turns are shown as they stood
// when this ran.
QWidget *PosScreen::branchRegisterSheetContent(AppOverlay &overlay)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("BranchRegisterSheet"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    CashProvider &cash = m_state.cash();
    const std::optional<Branch> selected = m_branch;
    const std::optional<CashRegister> ticketRegister = m_ticketRegister;
    // The rows hold the overlay weakly and test it on a tap, so a tap that comes after it is gone
    // still makes the choice.
    QPointer<AppOverlay> host(&overlay);
    bool first = true;
    for (const Branch &branch : m_state.branches().activeBranches()) {
        if (!first)
            column->addSpacing(10);
        first = false;
        auto *heading = new PosText(&AppTextTheme::titleSmall, &AppColors::foreground);
        heading->setWeight(600);
        heading->setText(branch.name);
        column->addWidget(heading);
        const std::vector<CashRegister> sellable =
            cash.sellableRegistersByBranch(branch.uid, m_state.auth());
        const std::size_t available = cash.availableRegistersByBranch(branch.uid).size();
        // Both counts are unsigned, so this relies on the sellable registers being a part of the
        // available ones. With 3 available and 2 sellable, 1 is taken and the note uses the
        // singular.
        const std::size_t taken = available - sellable.size();
        // Stays null when nothing is taken. Otherwise both paths below add it to the layout, which
        // gives it an owner: above the rows when there are registers, under "Sin caja" when there
        // are none.
        QWidget *note = nullptr;
        if (taken > 0) {
            auto *text = new PosText(&AppTextTheme::bodySmall, &AppColors::mutedForeground);
            text->setObjectName(QStringLiteral("RegisterNote"));
            text->setText(taken == 1
                              ? QStringLiteral("1 caja tiene el turno abierto de otra persona.")
                              : QString::number(taken) +
                                    QStringLiteral(" cajas tienen el turno abierto de otra "
                                                   "persona."));
            note = text;
        }
        if (!sellable.empty()) {
            if (note)
                column->addWidget(note);
            for (const CashRegister &r : sellable) {
                const bool open = CashProvider::hasOpenTurn(r);
                // The row in use is found by uid, because the ticket's register is a separate copy
                // whose other fields, such as its turn, may differ from this one.
                column->addWidget(new OpcionCaja(
                    r.name,
                    open ? QStringLiteral("Turno abierto") : QStringLiteral("Turno cerrado"), open,
                    ticketRegister && ticketRegister->uid == r.uid, [this, host, branch, r] {
                        // The sheet ends before the choice starts, since elegir may open the turn
                        // dialog, which would otherwise come up while this sheet is still there.
                        if (host)
                            host->finish();
                        // Branch and register were captured by value: the list they come from ends
                        // with this function, long before a tap.
                        start(elegir(branch, r));
                    }));
            }
        } else {
            // Marked as chosen when this is the selected branch and the ticket has no register.
            // The nullopt it passes makes elegir clear both the ticket's register and the one
            // remembered for the device.
            column->addWidget(new OpcionCaja(
                QStringLiteral("Sin caja"), QString(), false,
                selected && selected->uid == branch.uid && !ticketRegister, [this, host, branch] {
                    if (host)
                        host->finish();
                    start(elegir(branch, std::nullopt));
                }));
            if (note)
                column->addWidget(note);
        }
    }
    column->addStretch(1);
    return content;
}

// Waits for the sheet to end without reading its result, because the rows and the turn button
// start their own tasks. The search gets the focus back at the end, after a failure too.
QCoro::Task<void> PosScreen::_showBranchRegisterSheet()
{
    QPointer<PosScreen> self(this);
    try {
        const std::optional<CashRegister> ticketRegister = m_ticketRegister;
        EntitySheetOptions options;
        options.description = _branchRegisterLabel(m_branch, m_ticketRegister);
        // The turn button is offered only when the ticket has a register. The lambda works on the
        // copy, so its label and action keep to one register even if m_ticketRegister changes
        // meanwhile.
        if (ticketRegister) {
            options.actions = [this, ticketRegister](AppOverlay &overlay) -> QWidget * {
                const bool open = CashProvider::hasOpenTurn(*ticketRegister);
                auto *button =
                    kitButton(open ? QStringLiteral("Turno de ") + ticketRegister->name +
                                         QStringLiteral(": cerrar o movimientos")
                                   : QStringLiteral("Abrir turno en ") + ticketRegister->name,
                              KitButtonVariant::outlined);
                button->setObjectName(QStringLiteral("TurnAction"));
                button->setIcon(
                    MaterialIcons::icon(open ? QStringLiteral("lock_open") : QStringLiteral("lock"),
                                        &AppColors::foreground));
                button->setIconSize(QSize(18, 18));
                const CashRegister r = *ticketRegister;
                // The screen is the context, so the connection ends with it. The register goes
                // along as it was when the button was built; _showCashActionsForRegister looks it
                // up again by uid.
                connect(button, &QPushButton::clicked, this, [this, host = &overlay, r] {
                    host->finish();
                    start(_showCashActionsForRegister(r));
                });
                return button;
            };
        }
        QCoro::Task<QVariant> sheet = showEntitySheet(
            this, QStringLiteral("Sucursal y caja"),
            [this](AppOverlay &overlay) { return branchRegisterSheetContent(overlay); }, options);
        co_await std::move(sheet);
    } catch (...) {
        posHandlerFailed(self, QStringLiteral("Sucursal y caja"));
    }
    if (self)
        _focusSearch();
}

// Takes its arguments by value, because it suspends and the caller's objects may be gone when it
// resumes. The branch has to be switched before the register is set: _handleBranchChanged may
// clear the ticket's register, and in the other order it would judge the new choice.
QCoro::Task<void> PosScreen::elegir(Branch branch, std::optional<CashRegister> cashRegister)
{
    QPointer<PosScreen> self(this);
    QPointer<CartProvider> cart(&m_state.cart());
    QPointer<AuthProvider> auth(&m_state.auth());
    QPointer<CashProvider> cash(&m_state.cash());
    try {
        const std::optional<Branch> &current = m_state.branches().currentBranch();
        // Another register of the same branch skips the switch, so the online orders stay as they
        // are. `current` refers into the provider and is not read after the await, during which it
        // may change.
        if (!current || current->uid != branch.uid) {
            QCoro::Task<void> selecting = m_state.branches().selectBranch(branch);
            co_await std::move(selecting);
            if (!self)
                co_return;
            _handleBranchChanged(branch);
            // The online orders waiting are the new branch's, not the ones of the branch left.
            m_pedidosPorCobrar.clear();
            rebuild();
            start(_cargarPedidosEnLinea());
        }
        if (!cart)
            co_return;
        // No register is passed on as nullopt, not as an empty uid; the ticket and the device's
        // memory both get this same value.
        const std::optional<QString> chosenUid =
            cashRegister ? std::optional<QString>(cashRegister->uid) : std::nullopt;
        cart->setSelectedRegister(chosenUid);
        // The device sells on it from now on, after a login or a restart too; "Sin caja"
        // forgets it.
        if (self)
            m_state.branches().rememberRegister(chosenUid);
        // Without a register there is no turn to offer, so "Sin caja" ends here.
        if (!cashRegister || !self || !auth || !cash)
            co_return;
        // The wait for the branch may have changed the registers, so the turn is judged on the
        // provider's present entry, and on the tapped copy only if the uid is no longer found. It
        // is copied because the pointer leads into the provider.
        const CashRegister *now = cash->registerByUid(cashRegister->uid);
        const CashRegister chosen = now ? *now : *cashRegister;
        // A closed turn leads straight to the opening dialog for a user who may open one. For
        // others the register is still chosen, with its turn closed.
        if (!CashProvider::hasOpenTurn(chosen) && auth->can(PermissionAction::openCashCut))
            start(_showOpenCutDialog(chosen));
    } catch (...) {
        posHandlerFailed(self, QStringLiteral("Elegir sucursal y caja"));
    }
}

// Changes nothing, so it can be asked once to see whether work is due and again when the work is
// done. Say the ticket has no register and the device remembers "c1": the answer is take if "c1"
// is sellable in this branch, none if it is merely available, forget if it is neither.
PosScreen::RegisterStep PosScreen::registerStep() const
{
    // Judged once the user, the branches and the registers are read.
    if (m_state.auth().isLoading() || m_state.cash().isLoading() || !m_state.branches().hasLoaded())
        return RegisterStep::none;
    const std::optional<QString> &onTicket = m_state.cart().selectedRegisterId();
    // Compared below as an optional: with nothing remembered it differs from every uid, so a
    // register on the ticket is then remembered.
    const std::optional<QString> remembered = m_state.branches().rememberedRegisterId();
    // A register the ticket may not sell on here is dropped.
    if (onTicket && !m_ticketRegister)
        return RegisterStep::drop;
    // Whatever register the ticket sells on here is the device's.
    if (m_ticketRegister)
        return remembered == m_ticketRegister->uid ? RegisterStep::none : RegisterStep::remember;
    // From here on the ticket has no register. Without a branch there is no list to look in, and
    // going on would forget a register that may still be valid.
    if (!remembered || !m_branch)
        return RegisterStep::none;
    // A ticket without a register (a login, a restart) takes the device's; one that left the
    // branch or is no longer in use is forgotten, one with another user's turn is kept for them.
    const CashProvider &cash = m_state.cash();
    // The sellable registers are searched first because they are among the available ones too. In
    // the other order the answer would be none and the device's register would not be taken.
    for (const CashRegister &r : cash.sellableRegistersByBranch(m_branch->uid, m_state.auth())) {
        if (r.uid == *remembered)
            return RegisterStep::take;
    }
    for (const CashRegister &r : cash.availableRegistersByBranch(m_branch->uid)) {
        if (r.uid == *remembered)
            return RegisterStep::none;
    }
    return RegisterStep::forget;
}

// Applies what registerStep answers, but from the event loop and not inside the caller's pass. One
// timer at most is pending: until it fires, further calls return at once.
void PosScreen::followDeviceRegister()
{
    // After this pass, if it still holds then.
    if (m_settlingRegister || registerStep() == RegisterStep::none)
        return;
    m_settlingRegister = true;
    // With the screen as context, the pending call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Lowered before anything is changed, so that a change made below can lead to another
        // pass. A drop may need one: it leaves the ticket empty, and the next pass can then take
        // the device's register.
        m_settlingRegister = false;
        rebuild();
        CartProvider &cart = m_state.cart();
        BranchProvider &branches = m_state.branches();
        // Asked again after rebuild, because the state may have moved since the timer was set; by
        // now the answer may be none or another step.
        switch (registerStep()) {
        case RegisterStep::none:
            break;
        case RegisterStep::drop:
            cart.setSelectedRegister(std::nullopt);
            break;
        case RegisterStep::remember:
            // registerStep answers remember only with m_ticketRegister set, so it can be
            // dereferenced.
            branches.rememberRegister(m_ticketRegister->uid);
            break;
        case RegisterStep::take:
            // Not empty here: registerStep answers take only after finding the remembered uid
            // among the sellable registers.
            cart.setSelectedRegister(branches.rememberedRegisterId());
            break;
        case RegisterStep::forget:
            branches.rememberRegister(std::nullopt);
            break;
        }
    });
}

// Clears the ticket's register unless the new branch has it among its available ones. It does not
// ask whether this user may sell on it, so a register with another person's turn is kept at this
// point.
void PosScreen::_handleBranchChanged(const Branch &branch)
{
    CartProvider &cart = m_state.cart();
    if (!cart.selectedRegisterId())
        return;
    for (const CashRegister &r : m_state.cash().availableRegistersByBranch(branch.uid)) {
        if (r.uid == *cart.selectedRegisterId())
            return;
    }
    cart.setSelectedRegister(std::nullopt);
}

// Offers the actions that fit both the register's turn and the user's permissions, waits for the
// chosen id and starts the matching dialog or page.
QCoro::Task<void> PosScreen::_showCashActionsForRegister(CashRegister cashRegister)
{
    QPointer<PosScreen> self(this);
    try {
        const AuthProvider &auth = m_state.auth();
        const std::vector<CashActionOption> all = {
            {QStringLiteral("open"), QStringLiteral("Abrir turno"),
             QStringLiteral("Inicia operaciones en la caja seleccionada"),
             QStringLiteral("play_arrow"), PermissionAction::openCashCut},
            {QStringLiteral("close"), QStringLiteral("Cerrar turno"),
             QStringLiteral("Finaliza el turno y revisa el corte actual"), QStringLiteral("stop"),
             PermissionAction::closeCashCut},
            {QStringLiteral("income"), QStringLiteral("Registrar entrada"),
             QStringLiteral("Captura ingresos extra a la caja"), QStringLiteral("add_card"),
             PermissionAction::cashMovements},
            {QStringLiteral("expense"), QStringLiteral("Registrar salida"),
             QStringLiteral("Captura retiros o gastos de caja"), QStringLiteral("money_off"),
             PermissionAction::cashMovements},
        };
        // What applies to the register's turn as it is now: opening an open turn, or closing
        // or moving the cash of a closed one, would only be refused.
        const CashRegister *present = m_state.cash().registerByUid(cashRegister.uid);
        const bool turnOpen = CashProvider::hasOpenTurn(present ? *present : cashRegister);
        std::vector<CashActionOption> allowed;
        for (const CashActionOption &option : all) {
            // Compares two booleans: with the turn open it skips "open" (true == true), with it
            // closed it skips the other three (false == false). A closed turn thus leaves "open",
            // an open one leaves "close", "income" and "expense".
            if ((option.id == QStringLiteral("open")) == turnOpen)
                continue;
            if (auth.can(option.permission))
                allowed.push_back(option);
        }
        // The turn alone leaves at least one action in either state, so an empty list means the
        // permissions removed them all, as the message says.
        if (allowed.empty()) {
            showAppSnack(this, QStringLiteral("Tu usuario no tiene permisos de caja"),
                         AppSnackKind::warning);
            co_return;
        }
        // Closing needs a page supplied from outside through m_sheets. Without it the tile is
        // still listed, with an empty tap, and the page is tested again before the call after the
        // wait.
        const bool canClose = bool(m_sheets.closeTurnPage);
        EntitySheetOptions options;
        options.description =
            QStringLiteral("Selecciona una acción operativa para la caja activa.");
        QCoro::Task<QVariant> sheet = showEntitySheet(
            this, QStringLiteral("Caja: ") + cashRegister.name,
            [allowed, canClose](AppOverlay &overlay) -> QWidget * {
                auto *content = new QWidget;
                auto *column = new QVBoxLayout(content);
                column->setContentsMargins(0, 0, 0, 0);
                column->setSpacing(10);
                for (const CashActionOption &option : allowed) {
                    // The id is copied into the tap, as `option` refers to a list owned by the
                    // builder. Finishing with it makes it the result awaited below.
                    std::function<void()> tap = [host = &overlay, id = option.id] {
                        host->finish(id);
                    };
                    if (option.id == QStringLiteral("close") && !canClose)
                        tap = nullptr;
                    column->addWidget(
                        new QuickActionTile(option.glyph, option.label, option.description, tap));
                }
                column->addStretch(1);
                return content;
            },
            options);
        // A result without a value reads as an empty text, which matches no id below, so nothing
        // is started.
        const QString id = (co_await std::move(sheet)).toString();
        if (!self)
            co_return;
        // Comes before the action starts, so that it does not take the focus from the dialog
        // opened next.
        _focusSearch();
        // The turn may have changed while the sheet was open, so the action gets the provider's
        // present entry when there is one.
        const CashRegister *now = m_state.cash().registerByUid(cashRegister.uid);
        const CashRegister current = now ? *now : cashRegister;
        if (id == QStringLiteral("open"))
            start(_showOpenCutDialog(current));
        else if (id == QStringLiteral("close") && m_sheets.closeTurnPage)
            m_sheets.closeTurnPage(this, current);
        else if (id == QStringLiteral("income"))
            start(_showMovementDialog(current, CashMovementType::income));
        else if (id == QStringLiteral("expense"))
            start(_showMovementDialog(current, CashMovementType::expense));
    } catch (...) {
        posHandlerFailed(self, QStringLiteral("Acciones de caja"));
    }
}

// Asks for the opening amount and optional notes and opens the turn. The primary action answers
// true only when the provider gave no refusal.
QCoro::Task<void> PosScreen::_showOpenCutDialog(CashRegister cashRegister)
{
    QPointer<PosScreen> self(this);
    try {
        // The primary action is written before the fields exist, so both lambdas share these
        // holders and the content builder fills them. The inner QPointer turns null when its field
        // is destroyed, which the shared pointer alone would not show.
        auto amount = std::make_shared<QPointer<QLineEdit>>();
        auto notes = std::make_shared<QPointer<QLineEdit>>();
        auto amountField = std::make_shared<QPointer<AppField>>();
        EntitySheetOptions options;
        options.primaryLabel = QStringLiteral("Abrir");
        options.onPrimary = [this, self, cashRegister, amount, notes,
                             amountField]() -> QCoro::Task<bool> {
            // A holder is null before the content is built and after its field is gone; nothing is
            // sent then.
            if (!self || !*amount || !*amountField)
                co_return false;
            const std::optional<double> value = posTypedAmount((*amount)->text());
            // Left empty for a valid amount and still passed to the field, in place of an earlier
            // message. "0" passes, since a turn may start without cash; "-5" and an empty field do
            // not.
            QString error;
            if (!value)
                error = QStringLiteral("Escribe un monto válido");
            else if (*value < 0)
                error = QStringLiteral("Debe ser mayor o igual a cero");
            (*amountField)->setError(error);
            if (!error.isEmpty())
                co_return false;
            // Notes made of blanks count as none and are sent as nullopt.
            const QString typed = *notes ? (*notes)->text().trimmed() : QString();
            QPointer<CashProvider> cash(&m_state.cash());
            QCoro::Task<std::optional<QString>> opening =
                cash->openCut(typed.isEmpty() ? std::nullopt : std::optional<QString>(typed),
                              posUserUid(m_state.auth()), cashRegister, *value);
            // An empty answer means the turn was opened; otherwise the text is the reason to show.
            const std::optional<QString> refusal = co_await std::move(opening);
            if (!refusal)
                co_return true;
            // The screen may have gone during the wait; the refusal is then answered without a
            // message.
            if (self)
                showAppSnack(self, *refusal, AppSnackKind::error);
            co_return false;
        };
        QCoro::Task<QVariant> sheet = showEntitySheet(
            this, QStringLiteral("Abrir turno"),
            [amount, notes, amountField](AppOverlay &) -> QWidget * {
                auto *content = new QWidget;
                auto *column = new QVBoxLayout(content);
                column->setContentsMargins(0, 0, 0, 0);
                column->setSpacing(14);
                QLineEdit *money = posMoneyEdit(QStringLiteral("MontoApertura"));
                *amount = money;
                auto *field = new AppField(QStringLiteral("Monto de apertura"), money);
                *amountField = field;
                column->addWidget(field);
                auto *text = new QLineEdit;
                text->setObjectName(QStringLiteral("Notas"));
                *notes = text;
                column->addWidget(new AppField(QStringLiteral("Notas"), text, QString(), true));
                column->addStretch(1);
                return content;
            },
            options);
        co_await std::move(sheet);
    } catch (...) {
        posHandlerFailed(self, QStringLiteral("Abrir turno"));
    }
    // Reached after a failure too, as the catch block does not return.
    if (self)
        _focusSearch();
}

// Records cash put into or taken out of the register's open turn, built like the opening dialog.
// The right to manage the turn is checked before any field is shown.
QCoro::Task<void> PosScreen::_showMovementDialog(CashRegister cashRegister,
                                                 const CashMovementType type)
{
    QPointer<PosScreen> self(this);
    try {
        const AuthProvider &auth = m_state.auth();
        // Read once and used for both the check here and the saving later, so both go by the same
        // answer. The user's uid, in contrast, is read again when saving.
        const bool flag = auth.can(PermissionAction::viewCashHistory);
        if (!m_state.cash().canManageCut(cashRegister, flag, posUserUid(auth))) {
            showAppSnack(this, CashProvider::kNotYourTurn, AppSnackKind::warning);
            co_return;
        }
        auto amount = std::make_shared<QPointer<QLineEdit>>();
        auto reason = std::make_shared<QPointer<QLineEdit>>();
        auto amountField = std::make_shared<QPointer<AppField>>();
        auto reasonField = std::make_shared<QPointer<AppField>>();
        EntitySheetOptions options;
        options.primaryLabel = QStringLiteral("Guardar");
        options.onPrimary = [this, self, cashRegister, type, flag, amount, reason, amountField,
                             reasonField]() -> QCoro::Task<bool> {
            if (!self || !*amount || !*reason || !*amountField || !*reasonField)
                co_return false;
            const std::optional<double> value = posTypedAmount((*amount)->text());
            // Zero is refused here, unlike at opening. The direction lies in `type`, so taking out
            // 50 is sent as 50 with the expense type, not as -50.
            QString amountError;
            if (!value)
                amountError = QStringLiteral("Escribe un monto válido");
            else if (*value <= 0)
                amountError = QStringLiteral("Debe ser mayor a cero");
            // Trimmed just for the test of emptiness; the provider gets the reason as typed, outer
            // blanks included.
            const QString typed = (*reason)->text();
            const QString reasonError = typed.trimmed().isEmpty()
                                            ? QStringLiteral("Escribe el motivo del movimiento")
                                            : QString();
            (*amountField)->setError(amountError);
            (*reasonField)->setError(reasonError);
            // Tested after both fields have their errors, so an amount of 0 with a blank reason
            // shows both messages at once.
            if (!amountError.isEmpty() || !reasonError.isEmpty())
                co_return false;
            QPointer<CashProvider> cash(&m_state.cash());
            QCoro::Task<std::optional<QString>> moving = cash->registerMovement(
                posUserUid(m_state.auth()), flag, typed, cashRegister, type, *value);
            const std::optional<QString> refusal = co_await std::move(moving);
            if (!refusal) {
                // The movement is already recorded, so the answer is true even when the screen is
                // gone and no message can be shown.
                if (self)
                    showAppSnack(self, CashSheets::movementDone(type, *value),
                                 AppSnackKind::success);
                co_return true;
            }
            if (self)
                showAppSnack(self, *refusal, AppSnackKind::error);
            co_return false;
        };
        QCoro::Task<QVariant> sheet = showEntitySheet(
            this,
            type == CashMovementType::income ? QStringLiteral("Registrar entrada")
                                             : QStringLiteral("Registrar salida"),
            [amount, reason, amountField, reasonField](AppOverlay &) -> QWidget * {
                auto *content = new QWidget;
                auto *column = new QVBoxLayout(content);
                column->setContentsMargins(0, 0, 0, 0);
                column->setSpacing(14);
                QLineEdit *money = posMoneyEdit(QStringLiteral("Monto"));
                *amount = money;
                auto *field = new AppField(QStringLiteral("Monto"), money);
                *amountField = field;
                column->addWidget(field);
                auto *text = new QLineEdit;
                text->setObjectName(QStringLiteral("Motivo"));
                *reason = text;
                auto *motivo = new AppField(QStringLiteral("Motivo"), text);
                *reasonField = motivo;
                column->addWidget(motivo);
                column->addStretch(1);
                return content;
            },
            options);
        co_await std::move(sheet);
    } catch (...) {
        posHandlerFailed(self, QStringLiteral("Movimiento de caja"));
    }
    if (self)
        _focusSearch();
}
