#pragma once

#include <functional>

#include <QAbstractButton>

class PosIconView;
class PosText;

// One row of the quick actions and cash actions sheets: the icon (with a count badge above 0),
// the title over the subtitle, and a chevron at the end. A tile without an action is disabled.
class QuickActionTile final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickActionTile)

public:
    QuickActionTile(const QString &glyph, const QString &title, const QString &subtitle,
                    std::function<void()> onTap, int badgeCount = 0, QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const;
    int badgeCount() const { return m_badge; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_badge;
    PosIconView *m_icon;
    PosText *m_title;
    PosText *m_subtitle;
};
