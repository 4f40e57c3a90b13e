#pragma once

#include <QWidget>

class KitLabel;

// A label and its value on one line with a divider under it; the emphasised form is a total.
class DetailRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DetailRow)

public:
    DetailRow(const QString &label, const QString &value, bool numeric = false,
              bool emphasize = false, QWidget *parent = nullptr);

    QString label() const;
    QString value() const;
    KitLabel *valueLabel() const { return m_value; }
    // The label, the value or both wrap, breaking inside a word too long for the row (outside
    // texts: a name or an e-mail of any length).
    void setWrapAnywhere(bool label, bool value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KitLabel *m_label;
    KitLabel *m_value;
};
