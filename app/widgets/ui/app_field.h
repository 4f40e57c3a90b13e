#pragma once

#include <QWidget>

class KitLabel;

// A labelled input: the label (with " (opcional)" when optional), the input under it and an
// optional helper line.
class AppField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppField)

public:
    AppField(const QString &label, QWidget *child, const QString &helperText = {},
             bool optional = false, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    QString labelText() const;
    // An error message under the input (empty hides it).
    void setError(const QString &error);
    QString error() const;

private:
    QWidget *m_child;
    KitLabel *m_label;
    KitLabel *m_error;
};
