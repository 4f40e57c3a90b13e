/*
 * Shows the ticket's customer and lets the cashier pick, remove or create one. The block reads the
 * cart when it is built; a click on it opens a bottom sheet that filters the provider's customers
 * by the typed text. The sheet keeps the places of the matches, not the customers, and makes their
 * rows in batches while the list scrolls. A typed phone that nobody has can be saved through the
 * customer form. Picking a row and saving a new customer end alike: the customer is set on the
 * cart, the loyalty reward is cleared and the sheet's overlay is finished.
 */
#include "app/widgets/pos/cart/cart_customer.h"

#include <algorithm>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/customer_provider.h"
#include "app/theme/app_theme.h"
#include "app/utils/normalizar.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/user_avatar.h"
#include "app/widgets/customers/customer_form_modal.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/cart/cart_widgets.h"
#include "app/widgets/pos/pos_guard.h"
#include "app/widgets/ui/sheet_handle.h"
#include "platform/core/clock.h"

using namespace Qt::StringLiterals;

namespace {

// One customer of the search list.
class CustomerSearchRow final : public QAbstractButton
{
public:
    CustomerSearchRow(const Customer &customer, QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(u"customerRow"_s);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(4, 10, 4, 10);
        row->setSpacing(12);
        row->addWidget(new UserAvatar(customer.name, std::nullopt, 32, this));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new KitLabel(customer.phone, &AppTextTheme::labelLarge, nullptr, this);
        const QString name = customer.name.trimmed();
        // A blank name is shown as "Cliente". The button's text is built from this label further
        // down, so it carries the same fallback.
        auto *subtitle = new KitLabel(name.isEmpty() ? u"Cliente"_s : name,
                                      &AppTextTheme::bodySmall, &AppColors::mutedForeground, this);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        setText(customer.phone + u" "_s + subtitle->text());
        setAccessibleName(text());
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // The avatar and labels draw themselves as child widgets, so only the background of a pressed
    // row is painted here.
    void paintEvent(QPaintEvent *) override
    {
        if (!isDown())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), AppThemeContext::colors(this).accent);
    }
};

} // namespace

// Keeps the order of what remains: "+52 (55) 12-34" gives "+52551234". A "+" is kept wherever it
// stands, so a query with one matches only phones stored with one.
QString cleanPhone(const QString &phone)
{
    QString cleaned;
    for (const QChar c : phone) {
        if (c.isDigit() || c == u'+')
            cleaned += c;
    }
    return cleaned;
}

// One letter is enough: "55a" is a name query, while "55 12", "-" and the empty text are not.
bool isNameQuery(const QString &query)
{
    return std::any_of(query.begin(), query.end(), [](const QChar c) { return c.isLetter(); });
}

// Returns positions in `customers`, valid only while that list stays as it is. "Ana 2" has
// letters, so it is looked up in names alone; "55 12" is looked up in names as typed and in phones
// as "5512".
std::vector<std::size_t> customersMatching(const std::vector<Customer> &customers,
                                           const std::vector<CustomerSearchKey> &keys,
                                           const QString &query)
{
    const QString folded = normalizar(query.trimmed());
    const bool byName = isNameQuery(folded);
    const QString cleaned = cleanPhone(query);
    // Only the counts are compared. When they differ, keys[i] could belong to another customer or
    // lie past the end, so each name is folded from the customer itself.
    const bool folds = keys.size() != customers.size();
    std::vector<std::size_t> result;
    for (std::size_t i = 0; i < customers.size(); ++i) {
        const Customer &customer = customers[i];
        // With no letters and nothing left after cleaning, as for an empty field or "-", there is
        // nothing to filter by. The check also keeps an empty string, which every phone contains,
        // away from the phone test.
        if (!byName && cleaned.isEmpty()) {
            result.push_back(i);
            continue;
        }
        const QString name = folds ? CustomerSearchKey::of(customer).name : keys[i].name;
        if (name.contains(folded) || (!byName && cleanPhone(customer.phone).contains(cleaned)))
            result.push_back(i);
    }
    return result;
}

// Shows the customer the cart has at the time of the call. The block does not listen to the cart,
// so it has to be built again to show another one.
QWidget *buildCustomerSelector(CartModal &modal, QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(u"customerSelector"_s);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new KitLabel(u"Cliente"_s, &AppTextTheme::titleSmall, nullptr, block));
    auto *box = new CartTapBox(block);
    box->setObjectName(u"customerBox"_s);
    CartProvider &cart = modal.state().cart();
    // The condition tests whether the optional holds a customer, not whether its fields are filled
    // in.
    if (const std::optional<Customer> &customer = cart.selectedCustomer()) {
        box->row()->addWidget(
            new KitIconView(AppIconName::person, 22, &AppColors::foreground, box));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new KitLabel(customer->name, &AppTextTheme::labelLarge, nullptr, box);
        name->setObjectName(u"customerName"_s);
        elideOneLine(name, customer->name);
        texts->addWidget(name);
        auto *phone = new KitLabel(customer->phone, &AppTextTheme::bodySmall,
                                   &AppColors::mutedForeground, box);
        texts->addWidget(phone);
        box->row()->addLayout(texts, 1);
        auto *remove = kitIconButton(AppIconName::close, 18, u"Quitar cliente"_s,
                                     &AppColors::mutedForeground, box);
        remove->setObjectName(u"removeCustomer"_s);
        // The cart is captured by address, and the connection ends with the box. The button takes
        // its own clicks, so removing the customer does not also open the search.
        QObject::connect(remove, &QToolButton::clicked, box,
                         [cart = &cart] { cart->setCustomer(std::nullopt); });
        box->row()->addWidget(remove);
        box->setAccessibleName(customer->name);
    } else {
        box->row()->addWidget(
            new KitIconView(AppIconName::personAdd, 22, &AppColors::mutedForeground, box));
        auto *prompt = new KitLabel(u"Asociar un cliente"_s, &AppTextTheme::bodyMedium,
                                    &AppColors::mutedForeground, box);
        prompt->setObjectName(u"customerPrompt"_s);
        box->row()->addWidget(prompt, 1);
        box->row()->addWidget(
            new KitIconView(AppIconName::search, 20, &AppColors::mutedForeground, box));
        box->setAccessibleName(prompt->text());
    }
    // A click that comes after the modal is gone finds a null pointer and does nothing.
    QPointer<CartModal> shown(&modal);
    QObject::connect(box, &QAbstractButton::clicked, block, [shown] {
        if (shown)
            posguard::guard(shown, _openCustomerSearch(*shown), u"Buscar cliente"_s);
    });
    column->addWidget(box);
    return block;
}

// Suspends until the overlay finishes, by a picked customer or a dismissal. What the overlay
// answers is dropped, because the sheet has already written the choice to the cart.
QCoro::Task<void> _openCustomerSearch(CartModal &modal)
{
    auto *overlay = new AppOverlay(&modal, AppOverlay::Placement::bottomSheet, 250);
    overlay->setBarrierLabel(u"Cerrar"_s);
    overlay->setPanel(new CustomerSearchSheet(*overlay, modal));
    QCoro::Task<QVariant> opened = overlay->open();
    co_await std::move(opened);
}

// Builds the fixed parts first, since refilter() needs the list's layout and the search field. The
// sheet has no parent yet; it is handed to the overlay as its panel after construction.
CustomerSearchSheet::CustomerSearchSheet(AppOverlay &overlay, CartModal &modal)
    : KitSurface(Look{&AppColors::background, nullptr, 1.0, 14, true, false}, nullptr),
      m_overlay(overlay), m_modal(&modal), m_field(new QLineEdit(this))
{
    setObjectName(u"CustomerSearchSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SheetHandle(this));
    auto *fieldBox = new QVBoxLayout;
    fieldBox->setContentsMargins(16, 8, 16, 8);
    m_field->setPlaceholderText(u"Buscar cliente por nombre o teléfono…"_s);
    m_field->addAction(AppIcons::icon(AppIconName::search, &AppColors::mutedForeground),
                       QLineEdit::LeadingPosition);
    fieldBox->addWidget(m_field);
    column->addLayout(fieldBox);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(16, 0, 16, 16);
    m_listLayout->setSpacing(0);
    m_scroll->setWidget(m_list);
    column->addWidget(m_scroll, 1);
    // The rows of a long list are made as they scroll into reach.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { showMoreWhenNear(); });
    // The range changes when rows are added, so batches keep coming until the list reaches well
    // past the visible part or the matches run out.
    connect(bar, &QScrollBar::rangeChanged, this, [this] { showMoreWhenNear(); });

    connect(m_field, &QLineEdit::textChanged, this, [this] { refilter(); });
    // The kept matches are positions in the provider's list, so a change of that list has to
    // compute them again.
    if (CustomerProvider *customers = m_modal ? &m_modal->state().customers() : nullptr)
        connect(customers, &CustomerProvider::changed, this, [this] { refilter(); });
    refilter();
    // The focus waits for the event loop, because the sheet is not yet in its overlay here. With
    // the field as context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(); });
}

// Three quarters of the parent's height, whatever the width: 800 gives 600. Without a parent 720
// is assumed, which gives 540.
int CustomerSearchSheet::heightForWidth(int) const
{
    const QWidget *area = parentWidget();
    return int((area ? area->height() : 720) * 0.75);
}

bool CustomerSearchSheet::isShown() const
{
    return !m_overlay.isFinished();
}

// Finishing the overlay is also what lets the task in _openCustomerSearch() complete.
void CustomerSearchSheet::close()
{
    m_overlay.finish();
}

QList<QWidget *> CustomerSearchSheet::rows() const
{
    QList<QWidget *> result;
    for (const QPointer<QWidget> &row : m_rows) {
        if (row)
            result.append(row);
    }
    return result;
}

QString CustomerSearchSheet::emptyText() const
{
    return m_empty ? m_empty->text() : QString();
}

// Starts the list over: removes the widgets, computes the matches for the current text and makes
// the first batch of rows. Runs on each edit of the text and each change of the customers.
void CustomerSearchSheet::refilter()
{
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // Deletion is deferred because this can run while a signal of one of these widgets is
            // still being handled. They are hidden at once so that they do not show beside the new
            // ones.
            widget->deleteLater();
        }
        delete item;
    }
    // The pointers are cleared along with the widgets they point to, so the accessors report
    // nothing from the earlier list.
    m_empty = nullptr;
    m_add = nullptr;
    m_rows.clear();
    m_matches.clear();
    if (!m_modal)
        return;
    const CustomerProvider &customers = m_modal->state().customers();
    m_matches = customersMatching(customers.customers(), customers.searchKeys(), m_field->text());
    if (m_matches.empty()) {
        m_empty = new KitLabel(u"No hay clientes con ese nombre o teléfono"_s,
                               &AppTextTheme::bodyMedium, &AppColors::mutedForeground, m_list);
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setWordWrap(true);
        m_empty->setMinimumHeight(64);
        m_listLayout->addWidget(m_empty);
        // A phone nobody has is offered as a new customer's; a name is not a phone.
        const QString cleaned = cleanPhone(m_field->text());
        // "555 123" offers "Agregar cliente con 555123"; "ana" offers nothing, and neither does an
        // empty field when there are no customers at all.
        if (!cleaned.isEmpty() && !isNameQuery(m_field->text())) {
            m_add =
                kitButton(u"Agregar cliente con "_s + cleaned, KitButtonVariant::outlined, m_list);
            m_add->setIcon(AppIcons::icon(AppIconName::personAdd));
            // The form receives the phone as typed, without the outer spaces. The cleaned one
            // serves only as the button's caption.
            const QString typed = m_field->text().trimmed();
            connect(m_add, &QPushButton::clicked, this, [this, typed] {
                posguard::guard(this, quickAdd(typed), u"Agregar cliente"_s);
            });
            m_listLayout->addWidget(m_add, 0, Qt::AlignHCenter);
        }
    }
    // The stretch keeps short content at the top. showMore() relies on it being the layout's last
    // item, so it must be added before that call.
    m_listLayout->addStretch(1);
    showMore();
}

// Appends the next batch, counting on from the rows already made. Without matches it returns early
// and leaves the message and the stretch in place.
void CustomerSearchSheet::showMore()
{
    if (!m_modal || m_rows.size() >= qsizetype(m_matches.size()))
        return;
    const std::vector<Customer> &customers = m_modal->state().customers().customers();
    // The rows go before the closing stretch.
    delete m_listLayout->takeAt(m_listLayout->count() - 1);
    // With 100 matches the calls end at 40, 80 and 100, and a further call returns above.
    const std::size_t end = std::min(m_matches.size(), std::size_t(m_rows.size()) + kRowsAtOnce);
    for (std::size_t i = std::size_t(m_rows.size()); i < end; ++i) {
        // The index runs over the whole list, so a divider also separates the first row of a batch
        // from the last row of the previous one, while the top row has none.
        if (i > 0)
            m_listLayout->addWidget(cartDivider(m_list));
        // Copied for the click handler, because the provider's list may change while the row is
        // still there.
        const Customer customer = customers[m_matches[i]];
        auto *row = new CustomerSearchRow(customer, m_list);
        connect(row, &QAbstractButton::clicked, this, [this, customer] {
            if (!m_modal)
                return;
            CartProvider &cart = m_modal->state().cart();
            cart.setCustomer(customer);
            cart.clearLoyaltyReward();
            close();
        });
        m_listLayout->addWidget(row);
        m_rows.append(row);
    }
    m_listLayout->addStretch(1);
}

// Near means within one visible height of the end: with a maximum of 2000 and a viewport of 500,
// from 1500 on. A list too short to scroll has a maximum of 0 and counts as near, which lets it
// fill up.
void CustomerSearchSheet::showMoreWhenNear()
{
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    if (bar->value() >= bar->maximum() - m_scroll->viewport()->height())
        showMore();
}

// Opens the customer form with the phone filled in, waits for it to close and puts the saved
// customer on the ticket. The sheet, the modal and the provider may go away during the waits, so
// they are held by QPointer and checked afterwards.
QCoro::Task<void> CustomerSearchSheet::quickAdd(const QString phone)
{
    if (!m_modal)
        co_return;
    QPointer<CustomerSearchSheet> self(this);
    QPointer<CartModal> modal(m_modal);
    CustomerProvider *customers = &m_modal->state().customers();
    // Carries the result from the save task to this coroutine. It stays empty when the form is
    // cancelled or the save fails, and shared ownership keeps it valid for whichever of the two
    // ends last.
    auto created = std::make_shared<std::optional<Customer>>();
    CustomerFormSave onSave =
        [customers, created, modal](QString name, QString email, QString phone, double creditLimit,
                                    double creditBalance) -> QCoro::Task<void> {
        // A coroutine lambda reaches its captures through the lambda object, which may be gone
        // after a suspension. This one captures nothing and takes what it needs as parameters,
        // which are copied into its own frame.
        return [](CustomerProvider *provider, std::shared_ptr<std::optional<Customer>> made,
                  QPointer<CartModal> sheet, Customer customer) -> QCoro::Task<void> {
            QPointer<CustomerProvider> alive(provider);
            bool saved = true;
            try {
                co_await provider->addCustomer(customer);
            } catch (const std::exception &) {
                saved = false;
            }
            // Returning without an exception is not enough: the customer counts as saved only when
            // the provider can find it by its uid. The exception thrown below tells the form, and
            // `made` stays empty.
            if (!saved || !alive || !alive->getCustomerByUid(customer.uid)) {
                // The store refused it: keep the form open with what was typed.
                if (sheet && sheet->isShown())
                    showAppSnack(sheet, u"No se pudo guardar el cliente."_s, AppSnackKind::error);
                throw std::runtime_error("el cliente nuevo no quedó guardado");
            }
            *made = customer;
            if (sheet && sheet->isShown())
                showAppSnack(sheet, customer.name + u" agregado exitosamente"_s,
                             AppSnackKind::success);
        }(customers, created, modal, [&] {
                   Customer customer;
                   // The uid is set before saving, so the same value can be looked up afterwards.
                   // The phone is the one from the form, which may differ from the one typed in
                   // the search.
                   customer.uid = QString::number(UniqueClockIds::nextMillis());
                   customer.name = name;
                   customer.email = email;
                   customer.phone = phone;
                   customer.creditLimit = creditLimit;
                   customer.creditBalance = creditBalance;
                   customer.lastPurchase = DateTime::now();
                   customer.isActive = true;
                   customer.syncStatus = u"pendiente"_s;
                   return customer;
               }());
    };
    co_await showCustomerForm(this, onSave, std::nullopt, phone);
    // A customer saved after the sheet or the modal was closed stays in the store but is not put
    // on the ticket.
    if (!*created || !self || !self->isShown() || !modal || !modal->isShown())
        co_return;
    CartProvider &cart = modal->state().cart();
    cart.setCustomer(**created);
    cart.clearLoyaltyReward();
    self->close();
}
