#pragma once

#include <functional>

#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QVariantAnimation;

// The name and arguments of the route a page was opened with. A module page carries the
// history of the modules visited before it, oldest first.
struct RouteSettings
{
    QString name;
    QStringList history;
    QVariant argument;
};

// The navigator: one module page at a time, with detail and form pages pushed over it.
// Transitions animate grabbed pictures of the pages, never the live widgets, so a page that
// is replaced is gone at once.
class PageStack final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageStack)

public:
    enum class Transition { none, module, push };

    explicit PageStack(QWidget *parent = nullptr);
    ~PageStack() override;

    // The navigator above `widget`; null when none.
    static PageStack *of(const QWidget *widget);

    // Replaces every page by `page` (a module switch).
    void replace(QWidget *page, const RouteSettings &settings,
                 Transition transition = Transition::module);
    // Opens `page` over the current one.
    void push(QWidget *page, const RouteSettings &settings);
    // Closes the top page when another lies below it.
    bool pop();
    // Removes every page (a company switch); no transition.
    void clear();

    int depth() const { return static_cast<int>(m_hosts.size()); }
    QWidget *currentPage() const;
    RouteSettings currentSettings() const;
    // The settings of the page holding `widget`; empty when none.
    static RouteSettings settingsOf(const QWidget *widget);
    // Whether the page holding `widget` lies over another page.
    static bool isPushed(const QWidget *widget);
    bool transitionRunning() const;

signals:
    void currentChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Host;
    class Overlay;

    Host *wrap(QWidget *page, const RouteSettings &settings);
    void animate(const QPixmap &below, Host *above, Transition transition, bool backwards);

    std::vector<Host *> m_hosts;
    Overlay *m_overlay = nullptr;
    QVariantAnimation *m_animation = nullptr;
};
