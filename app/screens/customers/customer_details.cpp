/*
 * Builds the parts of the customer details sheet, namely the data rows and the action buttons, and
 * draws the round avatar used in the customer list. The two sheet builders return widgets without
 * a parent, which the caller has to place. Only the avatar function keeps anything between calls,
 * a cache keyed by name.
 */
#include "app/screens/customers/customer_details.h"

#include <QCache>
#include <QFont>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/screens/customers/customer_rules.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/user_avatar.h"
#include "app/widgets/ui/detail_row.h"

using namespace Qt::StringLiterals;

// The rows copy the figures as they are at this moment; nothing here listens for changes, so a
// customer updated later needs new content.
QWidget *customerDetailContent(const Customer &customer)
{
    auto *box = new QWidget;
    box->setObjectName(u"CustomerDetail"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new DetailRow(u"Teléfono"_s,
                                    customer.phone.isEmpty() ? u"Sin teléfono"_s : customer.phone));
    column->addWidget(
        new DetailRow(u"Correo"_s, customer.email.isEmpty() ? u"Sin correo"_s : customer.email));
    column->addWidget(new DetailRow(u"Nivel"_s, customer_rules::tier(customer)));
    column->addWidget(new DetailRow(u"Compras"_s, AppFormat::money(customer.totalPurchases), true));
    column->addWidget(
        new DetailRow(u"Límite de crédito"_s, AppFormat::money(customer.creditLimit), true));
    column->addWidget(
        new DetailRow(u"Saldo pendiente"_s, AppFormat::money(customer.creditBalance), true));
    column->addWidget(new DetailRow(u"Monedero"_s, AppFormat::money(customer.saldoMonedero), true));
    return box;
}

// `actions` and `customer` are read only while the bar is built. The callbacks are copied into the
// click handlers, so the caller's struct need not outlive this call.
QWidget *customerDetailButtons(AppOverlay &overlay, const Customer &customer,
                               const CustomerDetailActions &actions)
{
    auto *bar = new QWidget;
    auto *rows = new QVBoxLayout(bar);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    QPointer<AppOverlay> sheet(&overlay);
    // The builder lambda captures by reference, which is fine because it runs only inside this
    // function; the click handler it connects captures copies.
    const auto button = [&](const QString &name, const QString &text, const AppIconName icon,
                            const KitButtonVariant variant, const std::function<void()> &then) {
        auto *b = kitButton(text, variant);
        b->setObjectName(name);
        b->setIcon(AppIcons::icon(icon, variant == KitButtonVariant::filled
                                            ? &AppColors::primaryForeground
                                            : &AppColors::foreground));
        // The sheet is finished first, so whatever the action opens does not start on top of it.
        // The QPointer covers an overlay destroyed before the click.
        QObject::connect(b, &QPushButton::clicked, b, [sheet, then] {
            if (sheet)
                sheet->finish();
            if (then)
                then();
        });
        return b;
    };
    rows->addWidget(button(u"customerStatement"_s, u"Estado de cuenta y abonos"_s,
                           AppIconName::accountBalance, KitButtonVariant::filled,
                           actions.statement));
    if (actions.recharge)
        rows->addWidget(button(u"customerRecharge"_s, u"Recargar monedero"_s, AppIconName::addCard,
                               KitButtonVariant::outlined, actions.recharge));
    // The row is created only when it will hold a button; an empty one would still add the
    // column's 8 pixels of spacing. Equal stretch halves the width between two buttons and gives a
    // lone one all of it.
    if (actions.edit || actions.toggle) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        if (actions.edit)
            row->addWidget(button(u"customerEdit"_s, u"Editar"_s, AppIconName::edit,
                                  KitButtonVariant::outlined, actions.edit),
                           1);
        if (actions.toggle)
            row->addWidget(button(u"customerToggle"_s,
                                  customer.isActive ? u"Desactivar"_s : u"Activar"_s,
                                  customer.isActive ? AppIconName::cancel : AppIconName::check,
                                  KitButtonVariant::outlined, actions.toggle),
                           1);
        rows->addLayout(row);
    }
    return bar;
}

// Colour and initials both derive from the name, so customers with the same name share one cached
// picture.
QPixmap customerAvatar(const QString &name)
{
    // Only the rows on screen ask; a small cache keeps scrolling from drawing them again.
    static QCache<QString, QPixmap> cache(512);
    // The hit is returned as a copy, because the cache owns its object and may evict it on a later
    // insert. Copying a QPixmap shares its data.
    if (const QPixmap *hit = cache.object(name))
        return *hit;
    constexpr int kSize = 64;
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(avatarColor(_colorIndex(name)));
    painter.drawEllipse(QRectF(0, 0, kSize, kSize));
    QFont font = painter.font();
    // Integer arithmetic: 64 * 2 / 5 gives 25 pixels.
    font.setPixelSize(kSize * 2 / 5);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, avatarInitials(name));
    // Painting has to end before the pixmap is copied below; copying it with an active painter
    // would force a full duplicate.
    painter.end();
    // The cache takes ownership of the new object. Each entry has the default cost of 1, so the
    // limit of 512 counts pictures, and the least recently used go first.
    cache.insert(name, new QPixmap(pixmap));
    return pixmap;
}
