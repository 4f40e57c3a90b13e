#pragma once

#include <functional>

#include <QWidget>

class QPushButton;

// The empty-state view of the point of sale, in the look of the kit's: an icon tile (a glyph of
// the point of sale's icons), the title, the message and an optional filled action.
class PosEmptyState final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PosEmptyState)

public:
    PosEmptyState(const QString &glyph, const QString &title, const QString &message,
                  const QString &actionLabel = {}, std::function<void()> onAction = {},
                  QWidget *parent = nullptr);

    QString glyph() const { return m_glyph; }
    QString title() const { return m_title; }
    QString message() const { return m_message; }
    QPushButton *actionButton() const { return m_button; }

private:
    QString m_glyph;
    QString m_title;
    QString m_message;
    QPushButton *m_button = nullptr;
};
