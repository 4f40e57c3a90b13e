#pragma once

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app/utils/app_transitions.h"
#include "app/widgets/navigation/app_navigator.h"
#include "app/widgets/common/app_icons.h"

// A shown top-level window of the given size holding `content` (may be null).
inline std::unique_ptr<QWidget> kitWindow(int width, int height, QWidget *content = nullptr)
{
    // The layout makes `content` a child of the window, so it is deleted with the window and the
    // caller must not delete it.
    auto window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content);
    window->resize(width, height);
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
    return window;
}

// Animations off: overlays open and close at once.
struct NoAnimations
{
    // The destructor passes false whatever the setting was before, so when two instances overlap,
    // the first to end turns animations on for the other as well.
    NoAnimations() { AppTransitions::setAnimationsDisabled(true); }
    ~NoAnimations() { AppTransitions::setAnimationsDisabled(false); }
};

// A navigator with fixed modules that records what the views ask of it.
class FakeNavigator final : public AppNavigator
{
public:
    // The order matters: bottomDestinations() picks items by index.
    QList<NavGroup> groupList{
        {QStringLiteral("Vender"),
         {{QStringLiteral("/pos"), QStringLiteral("Punto de venta"),
           AppIcons::icon(AppIconName::add)},
          {QStringLiteral("/sales"), QStringLiteral("Ventas"), AppIcons::icon(AppIconName::add)},
          {QStringLiteral("/customers"), QStringLiteral("Clientes"),
           AppIcons::icon(AppIconName::add)}}},
        {QStringLiteral("Inventario"),
         {{QStringLiteral("/products"), QStringLiteral("Productos"),
           AppIcons::icon(AppIconName::add)},
          {QStringLiteral("/categories"), QStringLiteral("Categorías"),
           AppIcons::icon(AppIconName::add)},
          {QStringLiteral("/price-checker"), QStringLiteral("Verificador de precios"),
           AppIcons::icon(AppIconName::add)}}},
        {QStringLiteral("Negocio"),
         {{QStringLiteral("/appearance"), QStringLiteral("Apariencia"),
           AppIcons::icon(AppIconName::add)}}},
    };
    QString route = QStringLiteral("/sales");
    bool pushed = false;
    bool dark = false;
    bool user = true;
    // Targets of go, push, pushWith and replace, in call order; the list does not tell which of
    // them was called.
    QStringList went;
    int pops = 0;
    int logouts = 0;

    QList<NavGroup> groups() const override { return groupList; }
    // Gives /pos, /products, /sales and /customers. A test that replaces `groupList` must keep
    // three items in the first group and one in the second, or these indexes run out of range.
    QList<NavItem> bottomDestinations() const override
    {
        return {groupList[0].items[0], groupList[1].items[0], groupList[0].items[1],
                groupList[0].items[2]};
    }
    QString currentRoute(const QWidget *) const override { return route; }
    bool isPushed(const QWidget *) const override { return pushed; }
    void go(QWidget *, const QString &target) override { went << target; }
    // Leaves no trace, unlike pop().
    void atras(QWidget *) override {}
    void pop(QWidget *) override { ++pops; }
    void push(QWidget *, const QString &target) override { went << target; }
    // Drops the argument and builds no view, so callers get null.
    QWidget *pushWith(QWidget *, const QString &target, const QVariant &) override
    {
        went << target;
        return nullptr;
    }
    void replace(QWidget *, const QString &target, const QStringList &) override { went << target; }
    bool signedIn() const override { return user; }
    QString userName() const override { return user ? QStringLiteral("Ana Beltrán") : QString(); }
    QString companyName() const override { return QStringLiteral("Abarrotes Lupita"); }
    QString roleName() const override { return QStringLiteral("Administrador"); }
    // Completes without suspending and leaves `user` as it was, so signedIn() does not change.
    QCoro::Task<void> logout(QWidget *) override
    {
        ++logouts;
        co_return;
    }
    bool darkTheme() const override { return dark; }
    // Stores the value for darkTheme() and applies no theme.
    void setDarkTheme(QWidget *, bool value) override { dark = value; }
    QString diagnosticText() const override
    {
        return QStringLiteral("API: http://127.0.0.1\n12:00:00 última línea");
    }
};
