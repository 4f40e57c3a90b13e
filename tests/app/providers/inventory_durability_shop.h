#pragma once

#include <QString>

// What the stock-document durability test and its child share: the shop's products and
// warehouses, and the operation words of the child's lines.
//
// The child prints "READY", then for each operation "TRY <op> <uid>" and "ACK <op> <uid>" once
// the operation returned (or "REFUSED <op> <uid> <message>"). After each commit it prints
// "COMMIT <collection>" for every collection the commit changed and waits for a line on its
// input before it goes on, so the parent can kill it right after any commit.
namespace stockdurability {

inline const QString kFrom = QStringLiteral("alm-a");
inline const QString kTo = QStringLiteral("alm-b");
inline const char *const kProducts[] = {"p-arroz", "p-frijol"};
// Enough that no operation of a run is ever refused for want of stock.
inline constexpr double kStartStock = 1'000'000;

inline const QString kPurchase = QStringLiteral("purchase");
inline const QString kAdjustment = QStringLiteral("adjustment");
inline const QString kTransfer = QStringLiteral("transfer"); // one step
inline const QString kSend = QStringLiteral("send");         // sent, in transit
inline const QString kReceive = QStringLiteral("receive");
inline const QString kCancelPurchase = QStringLiteral("cancel-purchase");
inline const QString kCancelAdjustment = QStringLiteral("cancel-adjustment");
inline const QString kCancelTransfer = QStringLiteral("cancel-transfer");

} // namespace stockdurability
