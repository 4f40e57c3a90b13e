#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QPointer>
#include <QWidget>

#include "app/widgets/ui/app_action.h"
#include "app/widgets/ui/compact_action_split.h"

class QBoxLayout;
class ScrollHideFabController;

// The frame every screen sits in: from 600 px wide a side navigation with the page in a
// content card, below a top bar, a drawer and a bottom bar. A pushed page (detail, form) gets a
// back button instead of the navigation.
class AppScaffold final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppScaffold)

public:
    struct Inputs
    {
        QString title;
        QString subtitle;
        QList<AppAction> actions;
        std::optional<AppAction> primaryAction;
        QWidget *body = nullptr;
        QWidget *toolbar = nullptr;
        QWidget *floatingButton = nullptr;
        QWidget *footer = nullptr;
        bool showHeader = true;
        // A pushed page's own back: true when it handled the back itself and stays.
        std::function<bool()> onBack;
    };

    enum class Form { wide, compact };

    static constexpr int kCompactBelow = 600;
    static constexpr int kExpandedFrom = 1024;

    explicit AppScaffold(Inputs inputs, QWidget *parent = nullptr);
    ~AppScaffold() override;

    // The horizontal page margin for a screen's own content: 16 on compact windows, else 24.
    static int gutter(const QWidget *context);
    // How far the page's floating buttons reach up over the end of its body (0 without them):
    // what a list or a scrolled page leaves free after its last line, so that line can be
    // scrolled up above them and read. `inside` is any widget of the page.
    static int floatingInset(const QWidget *inside);
    // The frame `inside` sits in (null outside one).
    static AppScaffold *enclosing(const QWidget *inside);

    Form form() const { return m_form; }
    bool sideNavExpanded() const { return m_expanded; }
    bool pushedPage() const;
    // The widgets of the current form, for tests and the render tool.
    QWidget *sideNav() const { return m_sideNav; }
    QWidget *bottomNav() const { return m_bottomNav; }
    QWidget *pageHeader() const { return m_pageHeader; }
    QWidget *headerActions() const { return m_headerActions; }
    QWidget *fab() const { return m_fab; }
    QList<QWidget *> topBarActionButtons() const { return m_topBarButtons; }
    QWidget *overflowButton() const { return m_overflow; }
    QWidget *backButton() const { return m_back; }
    QWidget *menuButton() const { return m_menu; }
    // The wide top bar's breadcrumb: the group (when it says something) and the title.
    QStringList breadcrumb() const { return m_breadcrumb; }
    ScrollHideFabController *fabController() const { return m_fabController; }

    // Builds the form for the current width (the frame does it by itself on resizes).
    void rebuild();
    // New header inputs (a count in the subtitle, an action that depends on a permission or is
    // enabled only sometimes); the frame is built again around the same page widgets when any
    // of them changed. Without `actions` the header actions stay.
    void setHeader(const QString &title, const QString &subtitle,
                   const std::optional<AppAction> &primaryAction,
                   const std::optional<QList<AppAction>> &actions = std::nullopt);
    // New header actions (one offered only under a setting or a permission); the frame is built
    // again when their labels changed.
    void setActions(const QList<AppAction> &actions);
    const Inputs &inputs() const { return m_inputs; }

signals:
    // The floating buttons came, went or changed height: what `floatingInset` answers moved.
    void floatingInsetChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWide(bool pushed, const QString &route);
    void buildCompact(bool pushed, const QString &route);
    QWidget *topBarWide(bool pushed, const QString &route);
    QWidget *topBarCompact(bool pushed, const CompactActionSplit &split);
    void clearForm();
    void placeFab();
    void setFloatingInset(int inset);
    void keepPageWidgets();

    Inputs m_inputs;
    Form m_form = Form::wide;
    bool m_expanded = false;
    bool m_built = false;
    QWidget *m_root = nullptr;
    QPointer<QWidget> m_sideNav;
    QPointer<QWidget> m_bottomNav;
    QPointer<QWidget> m_pageHeader;
    QPointer<QWidget> m_headerActions;
    QPointer<QWidget> m_fab;
    QPointer<QWidget> m_overflow;
    QPointer<QWidget> m_back;
    QPointer<QWidget> m_menu;
    QList<QWidget *> m_topBarButtons;
    QStringList m_breadcrumb;
    ScrollHideFabController *m_fabController = nullptr;
    QPointer<QWidget> m_watchedWindow;
    int m_floatingInset = 0;
};
