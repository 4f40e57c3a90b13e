/*
 * Shows a card of rows made from a fixed table of links and opens the matching page of the web
 * administration when a row is pressed. Each row is a button that paints itself from its own copy
 * of the link. A press goes from the row's clicked signal to openWebAdmin(), with the link's path
 * and the opener that the section holds. The constructor makes the rows from the table, so a new
 * entry there is enough to get a new row.
 */
#include "app/screens/settings/sections/web_admin_section.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

#include "app/screens/registration/account_glyphs.h"
#include "app/screens/settings/sections/settings_section_card.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/web_admin_link.h"

namespace {

// A tappable row: the link's icon, its label and an outward-link mark.
class WebLinkRow final : public QAbstractButton
{
public:
    WebLinkRow(const WebAdminSection::Link &link, QWidget *parent)
        : QAbstractButton(parent), m_link(link)
    {
        // paintEvent() draws the label from m_link. The button's text and accessible name give the
        // same words to code and screen readers that ask the button instead.
        setText(link.label);
        setAccessibleName(link.label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(44);
        // Makes the row repaint when the pointer enters or leaves, which the underMouse() test in
        // paintEvent() relies on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppColors &c = AppThemeContext::colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Hover, focus and a held press share one look. At rest no background is painted, so the
        // card shows through.
        if (underMouse() || hasFocus() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.accent);
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        // Centred in height: with the row's fixed 44, the icon's top is at (44 - 20) / 2 = 12.
        AccountGlyphs::paint(p, m_link.icon, QRectF(8, (height() - 20) / 2.0, 20, 20),
                             c.mutedForeground);
        p.setFont(AppThemeContext::text(this).bodyMedium.font());
        p.setPen(c.foreground);
        // The text starts at 40, 12 past the icon's right edge at 28, and ends 36 before the row's
        // right edge. The mark takes the last 26, so 10 stay free between them. In a row 400 wide
        // the text gets 400 - 40 - 36 = 324.
        p.drawText(QRect(40, 0, width() - 40 - 36, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   m_link.label);
        AccountGlyphs::paint(p, QStringLiteral("open_in_new"),
                             QRectF(width() - 8 - 18, (height() - 18) / 2.0, 18, 18),
                             c.mutedForeground);
    }

private:
    WebAdminSection::Link m_link;
};

} // namespace

const QList<WebAdminSection::Link> &WebAdminSection::links()
{
    // Built on the first call and kept from then on, so the returned reference stays valid between
    // calls. The order here is the order of the rows.
    static const QList<Link> links = {
        {QStringLiteral("Usuarios y roles"), QStringLiteral("/users"),
         QStringLiteral("manage_accounts")},
        {QStringLiteral("Sucursales"), QStringLiteral("/branches"), QStringLiteral("store")},
        {QStringLiteral("Categorías"), QStringLiteral("/inventory/categories"),
         QStringLiteral("category")},
        {QStringLiteral("Listas de precios"), QStringLiteral("/inventory/price-lists"),
         QStringLiteral("price_change")},
        {QStringLiteral("Proveedores"), QStringLiteral("/suppliers"),
         QStringLiteral("local_shipping")},
        {QStringLiteral("Producción y recetas"), QStringLiteral("/production"),
         QStringLiteral("precision_manufacturing")},
        {QStringLiteral("Impuestos"), QStringLiteral("/settings/taxes"), QStringLiteral("percent")},
        {QStringLiteral("Métodos de pago"), QStringLiteral("/settings/payment-methods"),
         QStringLiteral("payments")},
        {QStringLiteral("Promociones"), QStringLiteral("/settings/promotions"),
         QStringLiteral("local_offer")},
        {QStringLiteral("Programa de lealtad"), QStringLiteral("/settings/loyalty"),
         QStringLiteral("loyalty")},
        {QStringLiteral("Giro y módulos"), QStringLiteral("/settings/business-type"),
         QStringLiteral("widgets")},
        {QStringLiteral("Reportes completos"), QStringLiteral("/reports"),
         QStringLiteral("bar_chart")},
    };
    return links;
}

WebAdminSection::WebAdminSection(UrlOpener opener, QWidget *parent)
    : QWidget(parent), m_opener(std::move(opener))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const Link &link : links()) {
        auto *row = new WebLinkRow(link, list);
        rows->addWidget(row);
        m_rows.append(row);
        const QString path = link.path;
        // The lambda carries its own copy of the path but reads the opener from the section at the
        // press. With the section as context, the connection ends when the section is destroyed.
        connect(row, &QAbstractButton::clicked, this,
                [this, path] { openWebAdmin(this, path, m_opener); });
    }
    layout->addWidget(new SettingsSectionCard(
        QStringLiteral("Administrar en la web"),
        QStringLiteral("La app es para vender, también sin internet. Catálogos, usuarios y la "
                       "configuración del negocio se cambian en ") +
            webAdminHost() + QStringLiteral("."),
        QStringLiteral("open_in_new"), {list}, this));
}
