#pragma once

#include <QWidget>

class QPushButton;

// The page of a module whose screen is not part of this version yet: the page frame with an
// empty state that names the module.
class ModulePlaceholder final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModulePlaceholder)

public:
    // `framed` false shows the empty state under a bar with the way back alone (screens
    // reached without a session, or before the frame's navigation applies).
    ModulePlaceholder(const QString &route, bool framed, QWidget *parent = nullptr);

    QString route() const { return m_route; }
    QString moduleName() const { return m_name; }
    // The unframed page's way back: "Volver", or "Cerrar sesión" on the start page of a
    // signed-in user; null on a framed page and before the page is first shown.
    QPushButton *backButton() const { return m_back; }

    // The name shown for a route: the navigation label, or the screen's own name.
    static QString nameFor(const QString &route);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void placeBack();

    QString m_route;
    QString m_name;
    bool m_framed;
    QWidget *m_bar = nullptr;
    QPushButton *m_back = nullptr;
};
