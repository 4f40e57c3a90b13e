/*
 * Shows one product choice as a button and runs the search sheet behind it. A press goes to
 * open(), which awaits the sheet's answer and passes it to choose(); the clear button calls
 * choose() directly with no product. choose() looks the uid up again, updates the field and only
 * then tells the owner. The full name is kept apart from the button's text, so each resize can
 * shorten it afresh.
 */
#include "app/screens/adjustments/adjustment_product_chooser.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include "app/models/product.h"
#include "app/providers/app_state.h"
#include "app/providers/product_provider.h"
#include "app/screens/purchase_scanner/product_mapper_list.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/ui/app_field.h"

using namespace Qt::StringLiterals;

AdjustmentProductChooser::AdjustmentProductChooser(
    AppState &state, Options options, const std::optional<QString> &productUid,
    std::function<void(const std::optional<QString> &)> onChosen, QWidget *parent)
    : QWidget(parent), m_state(state), m_options(std::move(options)),
      m_onChosen(std::move(onChosen))
{
    // Only a product the chooser would offer is shown as chosen.
    const Product *product = productUid ? state.products().productByUid(*productUid) : nullptr;
    if (product && (!m_options.offers || m_options.offers(*product)))
        m_uid = product->uid;

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_button = kitButton(QString(), KitButtonVariant::outlined);
    m_button->setObjectName(u"AdjustmentProductChooser"_s);
    m_button->setIcon(AppIcons::icon(AppIconName::search));
    // The button's width ignores its text; otherwise a long name would widen the row instead of
    // being shortened to fit.
    m_button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_button->setAccessibleName(m_options.label);
    showText(m_uid ? product->name : m_options.placeholder);
    connect(m_button, &QPushButton::clicked, this, [this] { open(); });
    m_field = new AppField(m_options.label, m_button);
    row->addWidget(m_field, 1);
    if (m_options.clearable && m_uid) {
        m_clear = kitIconButton(AppIconName::close, 20, u"Quitar el artículo elegido"_s);
        m_clear->setToolTip(u"Quitar el artículo elegido"_s);
        connect(m_clear, &QToolButton::clicked, this, [this] { choose(std::nullopt); });
        row->addWidget(m_clear, 0, Qt::AlignBottom);
    }
}

QCoro::Task<void> AdjustmentProductChooser::open()
{
    // One sheet at a time: a second press while it opens does nothing.
    if (m_open)
        co_return;
    m_open = true;
    // The chooser can be destroyed while the sheet is open, so no member may be touched after the
    // await until this pointer is checked.
    QPointer<AdjustmentProductChooser> self(this);
    // The sheet's builder gets the state's address and a copy of the filter instead of `this`, so
    // it does not depend on the chooser staying alive.
    AppState *held = &m_state;
    const std::function<bool(const Product &)> offers = m_options.offers;
    QCoro::Task<QVariant> sheet =
        showEntitySheet(this, m_options.label, [held, offers](AppOverlay &overlay) -> QWidget * {
            return new ProductMapperList(*held, overlay, QString(), offers);
        });
    const QVariant answer = co_await std::move(sheet);
    if (!self)
        co_return;
    // Cleared before choose(), whose callback may lead to this widget being replaced.
    m_open = false;
    // An answer that is no string, or an empty one, leaves the current choice as it was.
    if (answer.typeId() == QMetaType::QString && !answer.toString().isEmpty())
        choose(answer.toString());
}

// A uid the catalogue does not know counts as no choice, and the owner is told so with an empty
// value.
void AdjustmentProductChooser::choose(const std::optional<QString> &uid)
{
    const Product *product = uid ? m_state.products().productByUid(*uid) : nullptr;
    m_uid = product ? std::optional<QString>(product->uid) : std::nullopt;
    // Must follow the change of m_uid, which showText() reads to decide on the tooltip.
    showText(product ? product->name : m_options.placeholder);
    if (m_uid)
        m_field->setError({});
    // The callback may rebuild the card holding this field.
    if (m_onChosen)
        m_onChosen(m_uid);
}

void AdjustmentProductChooser::showText(const QString &text)
{
    m_text = text;
    m_button->setToolTip(m_uid ? text : QString());
    // Room for the icon and the button's padding.
    const int room = m_button->width() - m_button->iconSize().width() - 48;
    // A hidden button may not have its final width yet, so it takes the whole text. Once visible,
    // a width of 300 with a 16 pixel icon leaves 236 for the name.
    m_button->setText(room > 0 && m_button->isVisible()
                          ? m_button->fontMetrics().elidedText(text, Qt::ElideRight, room)
                          : text);
}

void AdjustmentProductChooser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Starts from the full text; shortening the button's own text again would never bring letters
    // back when it grows.
    showText(m_text);
}
