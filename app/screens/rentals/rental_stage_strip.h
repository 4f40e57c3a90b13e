#pragma once

#include <vector>

#include <QWidget>

#include "app/providers/rentals/rental_stages.h"

// The progress of a contract that is not cancelled, in a rounded bordered box: one circle per
// stage (a check when done, else its number), its title and its hint, in equal shares of the
// width.
class RentalStageStrip final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalStageStrip)

public:
    explicit RentalStageStrip(const Rental &renta, QWidget *parent = nullptr);

    void setRental(const Rental &renta);
    const std::vector<RentalStage> &stages() const { return m_stages; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<RentalStage> m_stages;
};
