/*
 * Builds the checkout panel once and then keeps it current through a single function, render,
 * which reads the mode flags, the inputs and the cart and sets what is visible, the figures and
 * the button. Typing, cart changes and enterprise changes all lead back to it, and m_rendering
 * stops it from calling itself through the signals of the fields it fills. Enter moves through the
 * amounts and finally presses the confirm button, which starts _completeCheckout. What was typed
 * is restored from the cart's draft before the first render and saved back when the overlay
 * finishes or the modal is destroyed, whichever comes first.
 */
#include "app/screens/pos/checkout/checkout_modal.h"

#include <algorithm>

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/models/customer.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/permission_action.h"
#include "app/screens/pos/checkout/checkout_parts.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/key_burst.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/app_spinner.h"
#include "app/widgets/ui/app_switch_field.h"
#include "app/widgets/ui/field_row.h"
#include "app/widgets/ui/money_input.h"
#include "app/widgets/ui/sheet_handle.h"
#include "platform/core/clock.h"
#include "platform/core/fixed_decimal.h"

using namespace Qt::StringLiterals;
namespace rules = CheckoutRules;

namespace {

constexpr int kCheckoutRadius = 14;

// The topmost widget of the state tree's scope around `context`: the root, which outlives the
// ticket sheet the checkout was opened from.
QWidget *checkoutScopeRoot(QWidget *context)
{
    QWidget *root = nullptr;
    // The walk does not stop at the first match: each later one replaces it, so the outermost
    // widget with a state wins. Without a match the starting widget is returned.
    for (QWidget *w = context; w; w = AppOverlay::scopeParent(w)) {
        if (AppScope::of(w))
            root = w;
    }
    return root ? root : context;
}

KitLabel *checkoutHeading(const QString &text, QWidget *parent)
{
    auto *label = new KitLabel(text, &AppTextTheme::titleSmall, nullptr, parent);
    label->setWordWrap(true);
    return label;
}

QWidget *checkoutDivider(QWidget *parent)
{
    auto *line =
        new KitSurface(KitSurface::Look{&AppColors::border, nullptr, 1.0, 0, false, false}, parent);
    line->setFixedHeight(1);
    return line;
}

} // namespace

// The anchor is taken from outside the overlay because the receipt and the warnings are shown
// after this modal has closed. The sale's identifier is drawn once here, so repeated attempts from
// the same modal share it.
CheckoutModal::CheckoutModal(AppOverlay &overlay, AppState &state, const bool compact,
                             std::function<void()> onCompleted)
    : m_overlay(overlay), m_state(&state), m_cart(state.cart()), m_compact(compact),
      m_onCompleted(std::move(onCompleted)),
      m_anchor(checkoutScopeRoot(AppOverlay::scopeParent(&overlay))),
      m_saleUid(QString::number(UniqueClockIds::nextMillis()))
{
    setObjectName(u"CheckoutModal"_s);
    setAttribute(Qt::WA_StyledBackground, false);
    // Watches the keys within the modal so that keyPressEvent can tell a scanner's burst from an
    // Enter pressed by hand.
    m_keys = new KeyBurst(this);
    m_keys->watchFocusWithin(this);
    auto *column = new QVBoxLayout(this);
    // One pixel in, so that no part covers the card's border.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    if (m_compact)
        column->addWidget(new SheetHandle(this));
    m_header = buildHeader();
    column->addWidget(m_header);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    m_body = buildBody();
    scroll->setWidget(m_body);
    // setWidget fills the content with the window's colour; the card shows through instead.
    m_body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    m_summary = buildSummary();
    column->addWidget(m_summary);

    // The draft goes in before the first render, which then works out the figures from the
    // restored inputs. The widgets must all exist by now, since both calls use them.
    _restoreCheckoutDraft();
    render();

    connect(&m_cart, &CartProvider::changed, this, [this] { render(); });
    connect(&state.enterprise(), &EnterpriseProvider::changed, this, [this] { render(); });
    connect(&overlay, &AppOverlay::finished, this, [this] { onOverlayFinished(); });
    focusWhereEnterCharges();
}

CheckoutModal::~CheckoutModal()
{
    // Covers a modal destroyed without the overlay's finished signal. The input fields can still
    // be read here, because Qt deletes child widgets in the base class destructor, after this body
    // has run.
    onOverlayFinished();
}

QSize CheckoutModal::sizeHint() const
{
    // As tall as what it shows, at most 720 on wide windows; the sheet of a compact window
    // stops at the height its overlay allows.
    const int handle = m_compact ? 20 : 0;
    // The 2 pixels are the column's margins, one on each side: a sheet in a parent 400 wide
    // measures its body at 398.
    const int width = (m_compact && parentWidget() ? parentWidget()->width() : kMaxWidth) - 2;
    // Wrapped labels make the body's height depend on its width, so the plain size hint serves
    // only when the layout has no such dependency.
    const int body =
        m_body->hasHeightForWidth() ? m_body->heightForWidth(width) : m_body->sizeHint().height();
    const int height =
        10 + handle + m_header->sizeHint().height() + body + m_summary->sizeHint().height();
    return QSize(kMaxWidth, m_compact ? height : std::min(height, kMaxHeight));
}

void CheckoutModal::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &k = AppThemeContext::colors(this);
    // Half a pixel in on each side, so that the one-pixel border is centred on whole pixels and
    // stays sharp: a width of 500 is drawn from 0.5 to 499.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    if (m_compact) {
        // The sheet on the page background, rounded at the top.
        path.moveTo(box.bottomLeft());
        path.lineTo(box.left(), box.top() + kCheckoutRadius);
        path.quadTo(box.topLeft(), QPointF(box.left() + kCheckoutRadius, box.top()));
        path.lineTo(box.right() - kCheckoutRadius, box.top());
        path.quadTo(box.topRight(), QPointF(box.right(), box.top() + kCheckoutRadius));
        path.lineTo(box.bottomRight());
        path.closeSubpath();
        painter.fillPath(path, k.background);
        return;
    }
    path.addRoundedRect(box, kCheckoutRadius, kCheckoutRadius);
    painter.fillPath(path, k.card);
    painter.setPen(QPen(k.border, 1));
    painter.drawPath(path);
}

void CheckoutModal::keyPressEvent(QKeyEvent *event)
{
    // Enter in an amount moves on to the next amount and, in the last one, runs "Cobrar"; so
    // does Enter on the chosen method, where a tap on a method or a quick amount leaves the
    // keyboard. Enter on another method or on a quick amount reached with Tab picks it first:
    // nothing is charged by a method or an amount the cashier has not seen chosen. A scanner's
    // code ends in Enter too: its burst only moves on and never completes the sale. Other
    // buttons keep their own Enter (the overlay presses the focused one).
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                       (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // The focused widget decides what Enter does. Anything other than an amount field, a method
    // tile, a quick amount or the modal itself goes to the default handling.
    QWidget *focused = QApplication::focusWidget();
    auto *field = qobject_cast<QLineEdit *>(focused);
    auto *tile = qobject_cast<PaymentMethodButton *>(focused);
    auto *chip = qobject_cast<QuickAmountChip *>(focused);
    if (!enter || !focused || !(focused == this || isAncestorOf(focused)) ||
        !(focused == this || field || tile || chip)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted before the repeat check, so that the repeats of a held key are used up here and do
    // not travel on to a parent.
    event->accept();
    // An Enter held down charged once.
    if (event->isAutoRepeat())
        return;
    if (chip || (tile && !tile->highlighted())) {
        // When the Enter closes a scanner's burst, the tile or quick amount is left alone: a
        // scanned code must not choose a payment.
        if (!m_keys->endsBurst(*event))
            static_cast<QAbstractButton *>(focused)->click();
        return;
    }
    if (field) {
        // The amounts as the eye reads them, top to bottom: fields made later (a method's
        // amount) stand at the end of the window's tab chain, not where they are shown.
        QList<QLineEdit *> fields;
        for (QLineEdit *edit : findChildren<QLineEdit *>()) {
            if (edit->isVisible() && edit->isEnabled() && !edit->isReadOnly())
                fields.append(edit);
        }
        // Compares the position inside the modal, first by height and then from the left. Fields
        // at (20, 200), (300, 200) and (20, 260) are visited in that order, so two fields side by
        // side come before the row below.
        std::sort(fields.begin(), fields.end(), [this](QLineEdit *a, QLineEdit *b) {
            const QPoint pa = a->mapTo(this, QPoint());
            const QPoint pb = b->mapTo(this, QPoint());
            return std::pair(pa.y(), pa.x()) < std::pair(pb.y(), pb.x());
        });
        const qsizetype at = fields.indexOf(field);
        // With a next field, Enter moves there and nothing is charged, whether it was typed or
        // scanned. The last field falls through to the charge below.
        if (at >= 0 && at + 1 < fields.size()) {
            fields[at + 1]->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    // Reached from the last field, the chosen tile or the modal itself; a scanned code stops here
    // without completing the sale.
    if (m_keys->endsBurst(*event))
        return;
    // Going through the button gives Enter and a tap the same path into _completeCheckout.
    if (m_confirm->isEnabled() && !m_processing)
        m_confirm->click();
}

// Puts the keyboard where the cashier goes on: the first method's amount in a mixed payment, the
// down payment on credit, the cash received, or else the highlighted tile. The mixed case is
// tested first, in step with the modes that render shows. With no target the focus stays where it
// is.
void CheckoutModal::focusWhereEnterCharges()
{
    QWidget *target = nullptr;
    if (m_mixedPayment) {
        const std::vector<EnterprisePaymentMethod> methods = offeredMethods();
        target = methods.empty() ? nullptr : amountField(methods.front().key);
    } else if (creditMode()) {
        target = m_downPayment;
    } else if (m_selectedMethodKey == rules::kCashKey) {
        target = m_received;
    } else {
        for (PaymentMethodButton *tile : tiles()) {
            if (tile->highlighted())
                target = tile;
        }
    }
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

QWidget *CheckoutModal::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, m_compact ? 4 : 16, 12, 8);
    row->addWidget(new KitLabel(u"Método de pago"_s, &AppTextTheme::titleLarge, nullptr, header),
                   1);
    m_close =
        kitIconButton(AppIconName::close, 20, u"Cerrar"_s, &AppColors::mutedForeground, header);
    // Closing goes through the overlay, so its finished signal gets the chance to save the draft
    // before the modal goes away.
    connect(m_close, &QToolButton::clicked, this, [this] { m_overlay.finish(); });
    row->addWidget(m_close);
    return header;
}

// Makes an amount field without a parent; the caller must place it in a layout or give it one.
// textChanged also fires when code sets the text, so each change redraws the figures, while
// textEdited fires for typing alone and clears the old error.
QLineEdit *CheckoutModal::moneyField(const QString &objectName)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(objectName);
    moneyInputFormatters(edit);
    moneyInputDecoration(edit);
    connect(edit, &QLineEdit::textChanged, this, [this] { render(); });
    connect(edit, &QLineEdit::textEdited, this, [this] { setError(std::nullopt); });
    return edit;
}

// Creates the sections for single, mixed and credit payment side by side. They stay alive for the
// modal's whole life and render switches their visibility, so text typed in one mode survives a
// visit to another.
QWidget *CheckoutModal::buildBody()
{
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 8, 20, 16);
    column->setSpacing(16);

    // Single payment: the tiles, the cash received and the quick amounts.
    m_singleSection = new QWidget(body);
    auto *single = new QVBoxLayout(m_singleSection);
    single->setContentsMargins(0, 0, 0, 0);
    single->setSpacing(12);
    m_tileGrid = new QWidget(m_singleSection);
    m_tileLayout = new QGridLayout(m_tileGrid);
    m_tileLayout->setContentsMargins(0, 0, 0, 0);
    m_tileLayout->setSpacing(8);
    single->addWidget(m_tileGrid);
    m_receivedBlock = new QWidget(m_singleSection);
    auto *received = new QVBoxLayout(m_receivedBlock);
    received->setContentsMargins(0, 0, 0, 0);
    received->setSpacing(10);
    m_received = moneyField(u"montoRecibido"_s);
    received->addWidget(new AppField(u"Monto recibido"_s, m_received, {}, false, m_receivedBlock));
    m_chips = new CheckoutFlow(8, m_receivedBlock);
    received->addWidget(m_chips);
    // Its place stays while another method is chosen: the summary and "Cobrar" keep theirs.
    QSizePolicy keepsPlace = m_receivedBlock->sizePolicy();
    keepsPlace.setRetainSizeWhenHidden(true);
    m_receivedBlock->setSizePolicy(keepsPlace);
    single->addWidget(m_receivedBlock);
    column->addWidget(m_singleSection);

    // Mixed payment: one amount per method.
    m_mixedSection = new QWidget(body);
    // Holds just the heading for now; the amount fields depend on the methods offered, so render
    // has buildMixedFields supply them.
    m_mixedLayout = new QVBoxLayout(m_mixedSection);
    m_mixedLayout->setContentsMargins(0, 0, 0, 0);
    m_mixedLayout->setSpacing(12);
    m_mixedLayout->addWidget(checkoutHeading(u"Captura los montos por método"_s, m_mixedSection));
    column->addWidget(m_mixedSection);

    // Credit: the limit, the down payment and the terms.
    m_creditSection = new QWidget(body);
    auto *credit = new QVBoxLayout(m_creditSection);
    credit->setContentsMargins(0, 0, 0, 0);
    credit->setSpacing(12);
    credit->addWidget(checkoutHeading(u"Detalles de crédito"_s, m_creditSection));
    // Empty until render calls buildLimitBlock, since its contents belong to one customer.
    m_limitBlock = new QWidget(m_creditSection);
    auto *limit = new QVBoxLayout(m_limitBlock);
    limit->setContentsMargins(0, 0, 0, 0);
    credit->addWidget(m_limitBlock);
    m_downPayment = moneyField(u"enganche"_s);
    m_downPaymentSlot = new QWidget;
    auto *slot = new QVBoxLayout(m_downPaymentSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    credit->addWidget(new FieldRow({new AppField(u"Enganche"_s, m_downPayment), m_downPaymentSlot},
                                   m_creditSection));
    m_months = new QLineEdit;
    m_months->setObjectName(u"plazoMeses"_s);
    m_months->setPlaceholderText(u"0"_s);
    // The text is set before textChanged is connected. The other way round, render would run while
    // the summary and the switches do not exist yet.
    m_months->setText(u"0"_s);
    // Accepts up to three digits, so 0 to 999 months; an empty field is allowed while typing and
    // counts as no term.
    m_months->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"\\d{0,3}"_s), m_months));
    connect(m_months, &QLineEdit::textChanged, this, [this] { render(); });
    m_interest = new QLineEdit;
    m_interest->setObjectName(u"interes"_s);
    m_interest->setPlaceholderText(u"0"_s);
    m_interest->setText(u"0"_s);
    moneyInputFormatters(m_interest);
    connect(m_interest, &QLineEdit::textChanged, this, [this] { render(); });
    credit->addWidget(new FieldRow(
        {new AppField(u"Plazo (meses)"_s, m_months), new AppField(u"Interés (%)"_s, m_interest)},
        m_creditSection));
    m_estimateBox = new KitSurface(
        KitSurface::Look{&AppColors::muted, nullptr, 1.0, 10, false, false}, m_creditSection);
    auto *estimate = new QHBoxLayout(m_estimateBox);
    estimate->setContentsMargins(12, 10, 12, 10);
    m_estimate = new KitLabel(QString(), &AppTextTheme::bodyMedium, nullptr, m_estimateBox);
    m_estimate->setTabular(true);
    estimate->addWidget(m_estimate);
    credit->addWidget(m_estimateBox);
    column->addWidget(m_creditSection);

    m_mixedSwitch = new AppSwitchField(
        u"Activar cobro mixto"_s, u"Divide el pago en múltiples métodos."_s, false,
        [this](bool on) {
            // The mode changes first and the focus follows, because the field to focus depends on
            // the new mode.
            setMixedPayment(on);
            focusWhereEnterCharges();
        },
        body);
    column->addWidget(m_mixedSwitch);
    m_creditSwitch = new AppSwitchField(
        u"Venta a crédito"_s, u"Otorga esta venta como deuda al cliente."_s, false,
        [this](bool on) {
            setCreditSale(on);
            focusWhereEnterCharges();
        },
        body);
    column->addWidget(m_creditSwitch);
    column->addStretch(1);
    return body;
}

// Built outside the scroll area, so the totals, the alert and the confirm button stay in view
// however long the body grows.
QWidget *CheckoutModal::buildSummary()
{
    auto *panel = new QWidget(this);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 0, 20, 20);
    column->setSpacing(6);
    column->addWidget(checkoutDivider(panel));
    column->addSpacing(6);
    m_coveredRow = new CheckoutSummaryRow(panel);
    m_pendingRow = new CheckoutSummaryRow(panel);
    m_changeRow = new CheckoutSummaryRow(panel);
    // Its line stays while there is no change to give: "Cobrar" keeps its place.
    QSizePolicy keepsLine = m_changeRow->sizePolicy();
    keepsLine.setRetainSizeWhenHidden(true);
    m_changeRow->setSizePolicy(keepsLine);
    column->addWidget(m_coveredRow);
    column->addWidget(m_pendingRow);
    column->addWidget(m_changeRow);
    column->addWidget(checkoutDivider(panel));
    m_totalRow = new CheckoutSummaryRow(panel);
    column->addWidget(m_totalRow);
    m_alertSlot = new QWidget(panel);
    auto *alert = new QVBoxLayout(m_alertSlot);
    alert->setContentsMargins(0, 4, 0, 4);
    column->addWidget(m_alertSlot);
    m_confirm = kitButton(QString(), KitButtonVariant::filled, panel);
    m_confirm->setObjectName(u"cobrar"_s);
    m_confirm->setFixedHeight(64);
    // The spinner sits in a layout inside the button; render clears the button's text while a sale
    // is processed, so the two do not overlap.
    auto *confirmRow = new QHBoxLayout(m_confirm);
    confirmRow->setContentsMargins(0, 0, 0, 0);
    m_confirmSpinner = new AppSpinner(22, 2.5, m_confirm, &AppColors::primaryForeground);
    m_confirmSpinner->hide();
    confirmRow->addWidget(m_confirmSpinner, 0, Qt::AlignCenter);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // The Task can be dropped because QCoro keeps the coroutine running; m_processing guards
        // against a second click.
        QCoro::Task<void> attempt = _completeCheckout();
        Q_UNUSED(attempt)
    });
    column->addWidget(m_confirm);
    return panel;
}

void CheckoutModal::setError(std::optional<QString> error)
{
    // Repeating the same message leaves the alert widget as it is, so typing with no error shown
    // costs nothing.
    if (m_error == error)
        return;
    m_error = std::move(error);
    // The old alert goes before the new one is added, so the slot holds at most one. Deleting a
    // null pointer is harmless here.
    delete m_alert;
    m_alert = nullptr;
    if (m_error) {
        m_alert =
            new AppAlert(*m_error, QString(), AppBadgeVariant::destructive, nullptr, m_alertSlot);
        m_alertSlot->layout()->addWidget(m_alert);
        m_alert->show();
    }
    m_alertSlot->setVisible(m_error.has_value());
}

void CheckoutModal::render()
{
    // Filling a field below emits textChanged, which calls render again; the flag turns that inner
    // call into a no-op. It also holds rendering back while a draft is restored. Without the
    // application state there is nothing to show.
    if (m_rendering || !m_state)
        return;
    m_rendering = true;
    const std::vector<EnterprisePaymentMethod> methods = offeredMethods();
    const std::optional<Customer> &customer = m_cart.selectedCustomer();
    const bool credit = creditMode();
    const QString shownKey = shownMethod().key;

    m_singleSection->setVisible(!m_mixedPayment && !credit);
    m_mixedSection->setVisible(m_mixedPayment);
    m_creditSection->setVisible(credit);
    m_mixedSwitch->setValue(m_mixedPayment);
    // The credit switch reads off during a mixed payment, although m_creditSale keeps its value.
    m_creditSwitch->setValue(m_creditSale && !m_mixedPayment);
    // A credit sale needs someone to owe it, so the switch appears once the ticket has a customer.
    m_creditSwitch->setVisible(customer.has_value());

    buildTiles(methods);
    for (PaymentMethodButton *tile : tiles())
        tile->setHighlighted(tile->key() == shownKey);
    const bool cash = m_selectedMethodKey == rules::kCashKey;
    m_receivedBlock->setVisible(cash);
    const double ticketTotal = m_cart.total();
    // The quick amounts depend on the ticket's total alone. Rebuilding them on each keystroke
    // would replace buttons that may hold the focus.
    if (ticketTotal != m_chipsTotal) {
        m_chipsTotal = ticketTotal;
        QList<QWidget *> chips;
        for (const double amount : rules::_suggestCashAmounts(ticketTotal)) {
            auto *chip = new QuickAmountChip(amount);
            // The amount is captured by value, since the loop variable is gone when the button is
            // clicked. Focus then moves to the cash field, where Enter can charge.
            connect(chip, &QAbstractButton::clicked, this, [this, amount] {
                _applySuggestedAmount(amount);
                m_received->setFocus(Qt::OtherFocusReason);
            });
            chips.append(chip);
        }
        m_chips->setItems(chips);
    }
    if (m_mixedPayment)
        buildMixedFields(methods);

    const double total = shownTotal();
    if (credit) {
        buildDownPaymentSelect();
        m_limitBlock->setVisible(customer.has_value());
        if (customer)
            renderLimitBlock(*customer, total);
        // An empty or zero term hides the estimate and so keeps the division below away from zero.
        // A total of 1200 with 200 down over 10 months shows 100 a month.
        const qint64 months = rules::readWholeNumber(m_months->text());
        const bool whole = !m_months->text().trimmed().isEmpty() && months > 0;
        m_estimateBox->setVisible(whole);
        if (whole)
            m_estimate->setText(
                u"Mensualidad estimada: "_s +
                AppFormat::money((total - rules::_readAmount(m_downPayment->text())) / months));
    }

    // Starts at the full total, which is right for a single method other than cash, where no
    // amount is typed. Credit counts the down payment, a mixed payment the sum of its amounts, and
    // cash the amount received.
    double covered = total;
    if (credit)
        covered = rules::_readAmount(m_downPayment->text());
    else if (m_mixedPayment)
        covered = rules::_calculateMixedTotal(inputs().amounts);
    else if (cash)
        covered = rules::_readAmount(m_received->text());
    // A total of 180 with 200 received gives 0 pending and 20 change. With 100 received, 80 is
    // pending and the change is -80, which the row below does not show.
    const double pending = std::max(total - covered, 0.0);
    const double change = covered - total;

    m_coveredRow->set(credit ? u"Enganche capturado"_s : u"Cubierto"_s, AppFormat::money(covered));
    if (credit)
        m_pendingRow->set(u"Deuda restante"_s, AppFormat::money(total - covered));
    else if (pending > 0)
        m_pendingRow->set(u"Pendiente"_s, AppFormat::money(pending), &AppColors::destructive);
    else
        m_pendingRow->set(u"Listo"_s, u"Total cubierto"_s, &AppColors::success);
    // Credit gives no change, even when the down payment exceeds the total.
    const bool showChange = !credit && change > 0 && (m_mixedPayment || cash);
    m_changeRow->setVisible(showChange);
    if (showChange)
        m_changeRow->set(u"Cambio"_s, AppFormat::money(change));
    m_totalRow->set(u"Total"_s, AppFormat::money(total), nullptr, &AppTextTheme::headlineSmall);

    m_confirm->setText(m_processing ? QString() : u"Cobrar "_s + AppFormat::money(total));
    m_confirmSpinner->setVisible(m_processing);
    m_alertSlot->setVisible(m_error.has_value());
    m_rendering = false;
    // Blocks that appear or vanish alter the size hint, so the overlay's layout has to be told to
    // ask for it again.
    updateGeometry();
}

void CheckoutModal::_restoreCheckoutDraft()
{
    const std::optional<CartCheckoutDraft> &draft = m_cart.checkoutDraft();
    if (!draft)
        return;
    // Nothing is worked out until every input holds the draft's text.
    m_rendering = true;
    // The guard clears the flag on each way out, including the early return for a single payment;
    // left set, it would stop render for good.
    const auto restored = qScopeGuard([this] { m_rendering = false; });
    m_selectedMethodKey = draft->methodKey;
    m_creditSale = draft->creditSale;
    m_downPayment->setText(draft->downPayment);
    m_months->setText(QString::number(draft->months));
    m_interest->setText(toStringAsFixed(draft->interestRate, 2));
    // Decides the mode from the amounts. With method A chosen, {A: 200} or no amounts is a single
    // payment; {B: 200} or {A: 100, B: 100} is a mixed one, since a lone amount under another
    // method cannot be the cash received.
    const bool single =
        draft->amounts.size() <= 1 &&
        (draft->amounts.empty() || draft->amounts.begin()->first == draft->methodKey);
    if (single) {
        const auto it = draft->amounts.find(draft->methodKey);
        m_received->setText(it == draft->amounts.end() ? QString() : it->second);
        return;
    }
    m_mixedPayment = true;
    for (const auto &[key, text] : draft->amounts) {
        // The field is made here, ahead of buildMixedFields, so that the draft's text has
        // somewhere to live. It needs its parent at once for ownership and stays hidden for now.
        QLineEdit *field = moneyField(u"monto-"_s + key);
        field->setParent(m_mixedSection);
        field->hide();
        m_amountFields.emplace_back(key, field);
        field->setText(text);
    }
}

void CheckoutModal::_persistCheckoutDraft()
{
    // A stored sale has cleared m_keepDraft, and an empty ticket has nothing to come back to.
    if (!m_keepDraft || m_cart.items().empty())
        return;
    CartCheckoutDraft draft;
    if (m_mixedPayment) {
        // Blank amounts are left out, so a method without a figure does not take part when the
        // draft decides between single and mixed.
        for (const auto &[key, field] : m_amountFields) {
            const QString text = field->text().trimmed();
            if (!text.isEmpty())
                draft.amounts[key] = text;
        }
    } else if (const QString text = m_received->text().trimmed(); !text.isEmpty()) {
        // Stored under the chosen method's key, which is where _restoreCheckoutDraft looks for the
        // amount received.
        draft.amounts[m_selectedMethodKey] = text;
    }
    draft.methodKey = m_selectedMethodKey;
    draft.creditSale = m_creditSale;
    draft.downPayment = m_downPayment->text().trimmed();
    draft.months = rules::readWholeNumber(m_months->text());
    draft.interestRate = rules::readNumber(m_interest->text().trimmed());
    m_cart.saveCheckoutDraft(draft);
}

void CheckoutModal::onOverlayFinished()
{
    // The finished signal and the destructor both end here; the flag lets the first one save and
    // makes the second do nothing.
    if (m_draftHandled)
        return;
    m_draftHandled = true;
    // m_cart is a reference taken from the application state, so it must not be touched once that
    // state is gone.
    if (m_state)
        _persistCheckoutDraft();
}
