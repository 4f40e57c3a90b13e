#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>

// Fields side by side with equal widths from 520 px of width, one under the other below.
class FieldRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FieldRow)

public:
    static constexpr int kSideBySideWidth = 520;

    explicit FieldRow(const QList<QWidget *> &children, QWidget *parent = nullptr);

    static bool stacksAt(int width) { return width < kSideBySideWidth; }
    bool stacked() const;
};
