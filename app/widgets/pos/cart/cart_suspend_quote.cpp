/*
 * Holds the open ticket for later or turns it into a quote, and in both cases empties the ticket
 * only after the store call has succeeded. Both paths are coroutines that wait on dialogs and on
 * storage, so they keep weak pointers to the sheet and the cart and test them again after a wait.
 * Holding asks for a label, then stores a snapshot of the cart. Quoting runs a form inside an
 * entity sheet, whose primary button calls the form's submit, and ends by offering to share the
 * result over the sale screen.
 */
#include "app/widgets/pos/cart/cart_suspend_quote.h"

#include <cmath>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QDebug>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/quote_provider.h"
#include "app/providers/suspended_sales_provider.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_flag.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/navigation/app_navigator.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/pos_guard.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/bounded_text_edit.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

// None when no branch is current. The uid is copied out, so the result stays good if the current
// branch changes later.
std::optional<QString> holdBranchUid(AppState &state)
{
    const std::optional<Branch> &branch = state.branches().currentBranch();
    return branch ? std::optional<QString>(branch->uid) : std::nullopt;
}

// The content of the saved-quote dialog.
class SavedQuoteDialog final : public KitSurface
{
public:
    // Sharing leaves the overlay open, while the other two buttons finish it, which ends the wait
    // in showSavedQuoteDialog.
    SavedQuoteDialog(AppOverlay &overlay, QWidget *context, const Quote &quote,
                     std::function<QCoro::Task<void>(QWidget *, Quote)> sharePdf)
        : KitSurface(Look{}, nullptr)
    {
        setObjectName(u"SavedQuoteDialog"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(12);
        auto *title = new KitLabel(u"Cotización "_s + quote.folio + u" guardada"_s,
                                   &AppTextTheme::titleLarge, nullptr, this);
        title->setWordWrap(true);
        column->addWidget(title);
        column->addWidget(new KitLabel(u"Envíala ahora por WhatsApp o correo."_s,
                                       &AppTextTheme::bodyMedium, &AppColors::mutedForeground,
                                       this));
        column->addSpacing(8);
        auto *actions = new QHBoxLayout;
        actions->setSpacing(8);
        auto *share = kitButton(u"Compartir PDF"_s, KitButtonVariant::filled, this);
        share->setObjectName(u"shareQuote"_s);
        share->setIcon(AppIcons::icon(AppIconName::share, &AppColors::primaryForeground));
        // Without a share function the button stays visible but disabled.
        share->setEnabled(bool(sharePdf));
        auto *list = kitButton(u"Ver cotizaciones"_s, KitButtonVariant::text, this);
        list->setObjectName(u"viewQuotes"_s);
        auto *done = kitButton(u"Listo"_s, KitButtonVariant::text, this);
        done->setObjectName(u"quoteDone"_s);
        actions->addWidget(share);
        actions->addStretch(1);
        actions->addWidget(list);
        actions->addWidget(done);
        column->addLayout(actions);
        setMinimumWidth(340);
        setMaximumWidth(520);

        // The screen below can go away while the dialog is up, so the handlers hold it weakly.
        QPointer<QWidget> screen(context);
        AppOverlay *host = &overlay;
        // The quote and the share function are captured by value, because the handler can run
        // several times and long after the constructor's arguments are gone.
        connect(share, &QPushButton::clicked, this, [screen, quote, sharePdf] {
            // Leaves the dialog open: the quote can be shared again.
            if (screen && sharePdf)
                posguard::guard(screen, sharePdf(screen, quote), u"Compartir cotización"_s);
        });
        // The overlay is finished first, then the app navigates. The handler uses only its own
        // captures, never this dialog, which may go with the overlay. If the screen is gone, the
        // button just closes the dialog.
        connect(list, &QPushButton::clicked, host, [host, screen] {
            host->finish(true);
            if (AppNavigator *navigator = screen ? AppNavigator::of(screen) : nullptr)
                navigator->go(screen, u"/quotes"_s);
        });
        connect(done, &QPushButton::clicked, host, [host] { host->finish(true); });
    }
};

} // namespace

// Runs the dialog and returns what was typed, read from a local copy and not from the field. The
// proposal is taken by value so that the coroutine keeps its own copy while it waits.
QCoro::Task<std::optional<QString>> _pedirEtiqueta(QWidget *context, const QString proposal)
{
    auto *field = new QLineEdit;
    field->setObjectName(u"holdLabel"_s);
    field->setText(proposal);
    field->setPlaceholderText(u"Ej. Mesa 4 o Juan"_s);
    auto *box = new AppField(u"Identificador / etiqueta"_s, field);
    // The confirm button starts enabled only when the proposal has something besides spaces, and
    // the handler below keeps that rule as the text changes.
    AppFlag confirmable(!proposal.trimmed().isEmpty());
    // Read as it is typed: the field goes with the dialog.
    QString typed = proposal;
    // The flag is the receiver, so the connection ends with it and the handler cannot run after
    // the locals it refers to are gone.
    QObject::connect(field, &QLineEdit::textChanged, &confirmable,
                     [&confirmable, &typed](const QString &text) {
                         typed = text;
                         confirmable.setValue(!text.trimmed().isEmpty());
                     });
    // Selected now, not once the dialog is up: the overlay focuses the field as it opens, and
    // whatever is typed from then on replaces the proposal.
    field->selectAll();
    AppConfirmOptions options;
    options.child = box;
    options.confirmable = &confirmable;
    options.icon = AppIconName::pause;
    const bool confirmed = co_await showAppConfirmDialog(
        context, u"Suspender ticket"_s,
        u"Guarda este ticket temporalmente para atender a otro cliente. Podrás restaurarlo "
        u"después."_s,
        u"Suspender"_s, options);
    // " Mesa 4 " becomes "Mesa 4". A label of spaces alone counts as a cancel, so callers never
    // get an empty one.
    const QString label = typed.trimmed();
    if (!confirmed || label.isEmpty())
        co_return std::nullopt;
    co_return label;
}

// Refuses empty tickets, online orders and parking exits before it asks for a label. After that
// the order matters: snapshot, store, clear. If storing throws, the exception leaves this
// coroutine before the clear and the ticket keeps its lines.
QCoro::Task<void> _suspendCurrentSale(CartModal &modal)
{
    QPointer<CartModal> shown(&modal);
    AppState &state = modal.state();
    CartProvider &cart = state.cart();
    if (cart.items().empty())
        co_return;
    if (cart.onlineOrderLink()) {
        showAppSnack(&modal,
                     u"Este pedido ya está guardado en Pedidos en línea. Vacía el ticket y "
                     u"retómalo desde ahí."_s,
                     AppSnackKind::info);
        co_return;
    }
    // Held, an exit's charge would be paid apart from the exit, and the car charged again.
    if (cart.parkingExit()) {
        showAppSnack(&modal,
                     u"Este ticket cobra "_s + cart.fixedChargeName() +
                         u". Cóbralo o vacíalo: una salida no se suspende."_s,
                     AppSnackKind::info);
        co_return;
    }
    // The customer's name is the suggested label; without a customer the field starts empty and
    // the confirm button disabled.
    const QString proposal =
        cart.selectedCustomer() ? cart.selectedCustomer()->name.trimmed() : QString();
    const std::optional<QString> label = co_await _pedirEtiqueta(&modal, proposal);
    // The sheet may have closed while the label was being typed; then nothing is stored and the
    // ticket stays as it is.
    if (!label || !shown || !shown->isShown())
        co_return;
    QPointer<CartProvider> ticket(&cart);
    // Taken after the label dialog, so it holds the ticket as it is now. The same snapshot is
    // stored and then compared with the cart, which is how a change made during the wait is
    // noticed.
    const CartSnapshot snapshot = cart.toSnapshot();
    // Halves away from zero: 2.5 articles are held as 3.
    const qint64 count = std::llround(cart.itemCount());
    co_await state.suspendedSales().suspendSale(holdBranchUid(state), count, *label,
                                                cart.selectedRegisterId(), snapshot, cart.total());
    // A ticket changed while the hold was being stored is another sale: it stays.
    if (ticket && ticket->toSnapshot() == snapshot)
        ticket->clear();
    // Comes after the clear on purpose: a stored ticket has to leave the cart even if the sheet
    // closed meanwhile, or it would be both held and open. Only the message and the closing need
    // the sheet.
    if (!shown || !shown->isShown())
        co_return;
    // The message goes on the sale screen because the sheet is about to close; the sheet itself is
    // used only when the screen is gone.
    QWidget *screen = shown->host() ? shown->host() : static_cast<QWidget *>(shown);
    showAppSnack(screen, *label + u" guardada en suspendidas"_s, AppSnackKind::success);
    shown->close();
}

// Opens the quote form and waits for its sheet to close. A quote counts as stored only when the
// sheet answers true and the form has handed over the created quote; otherwise the ticket is left
// alone.
QCoro::Task<void> _quoteCurrentSale(CartModal &modal)
{
    QPointer<CartModal> shown(&modal);
    AppState &state = modal.state();
    CartProvider &cart = state.cart();
    if (cart.items().empty())
        co_return;
    QPointer<CartProvider> ticket(&cart);
    // Shared between this coroutine and the callbacks given to the sheet, so each side can use
    // them however long the other lasts. The first receives the stored quote from the form, the
    // second tells the primary button which form to submit.
    auto created = std::make_shared<std::optional<Quote>>();
    auto form = std::make_shared<QPointer<QuoteForm>>();
    EntitySheetOptions options;
    options.primaryLabel = u"Guardar cotización"_s;
    // The inner lambda captures nothing and takes the pointer as a parameter, because parameters
    // are copied into the coroutine's frame while captures stay in the lambda object. Captured
    // instead, the pointer could be gone when submit resumes.
    options.onPrimary = [form]() -> QCoro::Task<bool> {
        return [](std::shared_ptr<QPointer<QuoteForm>> content) -> QCoro::Task<bool> {
            if (!*content)
                co_return false;
            co_return co_await (*content)->submit();
        }(form);
    };
    // Read before the sheet opens, so the quote is filed under the branch that was current at that
    // moment.
    const std::optional<QString> branchUid = holdBranchUid(state);
    QuoteProvider *quotes = &state.quotes();
    options.guardFields = true;
    QCoro::Task<QVariant> sheet = showEntitySheet(
        &modal, u"Nueva cotización"_s,
        [form, created, ticket, quotes, branchUid](AppOverlay &) -> QWidget * {
            auto *content = new QuoteForm(*ticket, *quotes, branchUid,
                                          [created](const Quote &quote) { *created = quote; });
            *form = content;
            return content;
        },
        options);
    const QVariant answer = co_await std::move(sheet);
    // A sheet closed without an answer gives an invalid value, which ends here like a plain false.
    if (!answer.isValid() || !answer.toBool() || !*created)
        co_return;
    if (ticket)
        ticket->clear();
    if (!shown || !shown->isShown())
        co_return;
    // The screen and the share function are copied out before closing, since the sheet may not be
    // usable afterwards. The last dialog opens over the screen and is skipped if that is gone.
    QPointer<QWidget> screen(shown->host());
    const auto share = shown->hooks().shareQuotePdf;
    shown->close();
    if (screen)
        co_await showSavedQuoteDialog(screen, **created, share);
}

// The builder captures by reference, which holds because the parameters live in this coroutine's
// frame until the dialog has closed.
QCoro::Task<void>
showSavedQuoteDialog(QWidget *context, Quote quote,
                     std::function<QCoro::Task<void>(QWidget *context, Quote quote)> sharePdf)
{
    QCoro::Task<QVariant> shown = showAppDialog(context, [&](AppOverlay &overlay) -> QWidget * {
        return new SavedQuoteDialog(overlay, context, quote, sharePdf);
    });
    co_await std::move(shown);
}

// Customer and total are read once here and do not follow later changes to the cart. The cart and
// the quotes store are kept weakly, and submit checks both before using them.
QuoteForm::QuoteForm(CartProvider &cart, QuoteProvider &quotes, std::optional<QString> branchUid,
                     std::function<void(const Quote &)> onCreated, QWidget *parent)
    : QWidget(parent), m_cart(&cart), m_quotes(&quotes), m_branchUid(std::move(branchUid)),
      m_onCreated(std::move(onCreated))
{
    setObjectName(u"QuoteForm"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    const QString name =
        cart.selectedCustomer() ? cart.selectedCustomer()->name.trimmed() : QString();
    auto *summary =
        new KitSurface(KitSurface::Look{&AppColors::muted, nullptr, 1.0, 12, false, false}, this);
    auto *summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(12, 12, 12, 12);
    summaryRow->setSpacing(10);
    summaryRow->addWidget(
        new KitIconView(AppIconName::person, 20, &AppColors::foreground, summary));
    m_customer = new KitLabel(name.isEmpty() ? u"Público en general"_s : name,
                              &AppTextTheme::labelLarge, nullptr, summary);
    // A customer's name is outside text: a long one without spaces breaks instead of widening.
    m_customer->setWrapAnywhere(true);
    summaryRow->addWidget(m_customer, 1);
    auto *total =
        new KitLabel(AppFormat::money(cart.total()), &AppTextTheme::titleMedium, nullptr, summary);
    total->setTabular(true);
    summaryRow->addWidget(total);
    column->addWidget(summary);
    // With a customer chosen the tip is never created and its pointer stays null, which tipText
    // reports as an empty string.
    if (name.isEmpty()) {
        m_tip = new KitLabel(u"Tip: selecciona un cliente para que aparezca en el PDF."_s,
                             &AppTextTheme::bodySmall, &AppColors::mutedForeground, this);
        m_tip->setWordWrap(true);
        column->addWidget(m_tip);
    }

    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    m_chips = new QButtonGroup(this);
    m_chips->setExclusive(true);
    for (const int days : {7, 15, 30}) {
        auto *chip =
            kitButton(QString::number(days) + u" días"_s, KitButtonVariant::outlined, chips);
        chip->setCheckable(true);
        chip->setChecked(days == m_validDays);
        // The button's id is its number of days, so a click on "30 días" delivers 30 straight to
        // the handler and chip(30) finds the same button.
        m_chips->addButton(chip, days);
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    // The look depends on the "variant" property: the checked chip has it removed by an invalid
    // value, the others get "outlined". Qt does not restyle a widget when a dynamic property
    // changes, hence the unpolish and polish.
    const auto paintChips = [this] {
        for (QAbstractButton *chip : m_chips->buttons()) {
            chip->setProperty("variant", chip->isChecked() ? QVariant() : u"outlined"_s);
            chip->style()->unpolish(chip);
            chip->style()->polish(chip);
        }
    };
    paintChips();
    // The exclusive group has already moved the check when this arrives, so repainting here sees
    // the new choice.
    connect(m_chips, &QButtonGroup::idClicked, this, [this, paintChips](const int days) {
        m_validDays = days;
        paintChips();
    });
    column->addWidget(new AppField(u"Vigencia"_s, chips));

    // No more than the quotes store keeps of a note: a longer one would be cut on its next read.
    m_notes = new BoundedTextEdit(kShownTextLimit);
    m_notes->setPlaceholderText(u"Ej. Tiempo de entrega, condiciones de pago"_s);
    m_notes->setTabChangesFocus(true);
    // Room for three lines.
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 3 + 26);
    m_notesBox = new BoundedTextBox(m_notes, u"Las notas"_s);
    column->addWidget(new AppField(u"Notas"_s, m_notesBox, QString(), true));
}

QString QuoteForm::customerText() const
{
    return m_customer->text();
}

QString QuoteForm::tipText() const
{
    return m_tip ? m_tip->text() : QString();
}

// Null for a number without a chip: 7, 15 and 30 exist, 10 does not.
QPushButton *QuoteForm::chip(const int days) const
{
    return qobject_cast<QPushButton *>(m_chips->button(days));
}

// Turns each standard exception into false, so the sheet's primary action gets an answer and not a
// throw. The result tells whether the quote was stored, even if the form was destroyed during the
// wait.
QCoro::Task<bool> QuoteForm::submit()
{
    QPointer<QuoteForm> self(this);
    try {
        // A cart or store that is gone takes the same path as a failed save: logged, reported if
        // the form is visible, and false.
        if (!m_cart || !m_quotes)
            throw std::runtime_error("la venta ya no está abierta");
        const Quote quote = co_await m_quotes->createFromCart(*m_cart, m_branchUid,
                                                              m_notes->toPlainText(), m_validDays);
        // The callback is a member, so it can be reached only while the form still exists.
        if (self && m_onCreated)
            m_onCreated(quote);
        co_return true;
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Cotizaciones] No se pudo guardar:" << e.what();
    }
    if (self && self->isVisible())
        showAppSnack(self, u"No se pudo guardar la cotización"_s, AppSnackKind::error);
    co_return false;
}
