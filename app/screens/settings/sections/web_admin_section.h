#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "app/services/web_admin.h"

class QAbstractButton;

// "Administrar en la web": one row per page of the web administration site where catalogues,
// users and the business configuration are changed; a row opens its page in the browser.
class WebAdminSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebAdminSection)

public:
    struct Link
    {
        QString label;
        QString path;
        QString icon;
    };
    static const QList<Link> &links();

    // `opener` empty: the desktop's browser.
    explicit WebAdminSection(UrlOpener opener = {}, QWidget *parent = nullptr);

    QList<QAbstractButton *> rows() const { return m_rows; }

private:
    UrlOpener m_opener;
    QList<QAbstractButton *> m_rows;
};
