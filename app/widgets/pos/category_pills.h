#pragma once

#include <functional>

#include <QScrollArea>
#include <QStringList>

class QAbstractButton;
class QHBoxLayout;

// The category strip: one chip per category, the selected one filled, in a row that scrolls
// sideways without a scroll bar and can be dragged. A tap on any chip reports its index.
class CategoryPills final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CategoryPills)

public:
    explicit CategoryPills(std::function<void(int)> onSelected, QWidget *parent = nullptr);

    // Rebuilds the chips only when the list changed.
    void setInputs(const QStringList &categories, const QString &selected);

    const QStringList &categories() const { return m_categories; }
    const QString &selected() const { return m_selected; }
    QAbstractButton *chip(int index) const;

    QSize sizeHint() const override;

private:
    std::function<void(int)> m_onSelected;
    QStringList m_categories;
    QString m_selected;
    QHBoxLayout *m_row = nullptr;
    QList<QAbstractButton *> m_chips;
};
