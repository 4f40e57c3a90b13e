#pragma once

#include <QList>
#include <QWidget>

class KitLabel;

// The page's title block (title, optional subtitle) with its action buttons at the right.
class PageHeader final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageHeader)

public:
    PageHeader(const QString &title, const QString &subtitle, const QList<QWidget *> &buttons,
               QWidget *parent = nullptr);

    // Puts the new subtitle in place; false when the header has to be built again (a subtitle
    // appears or goes).
    bool setSubtitle(const QString &subtitle);

private:
    KitLabel *m_subtitle = nullptr;
};
