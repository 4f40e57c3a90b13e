#pragma once

#include <functional>

#include <QPushButton>

// The outlined "Filtros" button, with a badge counting the active filters when there are any.
class FiltersButton final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FiltersButton)

public:
    FiltersButton(std::function<void()> onPressed, int count, QWidget *parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);
    // Empty when no badge is shown.
    QString badgeText() const { return m_count > 0 ? QString::number(m_count) : QString(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count;
};
