#pragma once

#include <QPointer>
#include <QWidget>

class AppState;
class QVBoxLayout;

// The page of "/": a loader while the session or the business settings are being read, the
// login screen when nobody is logged in, else the user's home page, built in place.
class SessionGate final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionGate)

public:
    explicit SessionGate(AppState &state, QWidget *parent = nullptr);

    // "loader", "login", "setup", "home:<route>" or "pos": what is shown now.
    QString shown() const { return m_shown; }
    QWidget *content() const { return m_content; }

private:
    void update();
    void show(const QString &key, QWidget *content);

    AppState &m_state;
    QString m_shown;
    // The user logged in when the page on screen was built.
    QString m_shownFor;
    // Whether the company's own settings were known then (see EnterpriseProvider).
    bool m_shownWithSettings = false;
    QPointer<QWidget> m_content;
    // The login screen, kept while the loader covers it.
    QPointer<QWidget> m_login;
    QVBoxLayout *m_layout = nullptr;
};
