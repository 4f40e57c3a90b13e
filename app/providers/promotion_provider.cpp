#include "app/providers/promotion_provider.h"

PromotionProvider::PromotionProvider(QObject *parent) : QObject(parent) {}
