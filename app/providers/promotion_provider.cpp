#include "app/providers/promotion_provider.h"

#include <exception>

#include <QDebug>

#include "platform/preferences/preferences.h"

PromotionProvider::PromotionProvider(QObject *parent) : QObject(parent) {}

PromotionProvider::PromotionProvider(Preferences &preferences, QObject *parent)
    : QObject(parent), m_preferences(&preferences)
{}

void PromotionProvider::load()
{
    std::vector<Promotion> promotions;
    const std::optional<QString> text =
        m_preferences ? m_preferences->getString(kConfigKey) : std::nullopt;
    if (text && !text->trimmed().isEmpty()) {
        try {
            const Json list = json::parse(*text);
            if (list.is_array()) {
                for (const Json &element : list) {
                    if (element.is_object())
                        promotions.push_back(Promotion::fromJson(element));
                }
            }
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral(
                                      "[PromotionProvider] Error al leer promociones: ") +
                                      QString::fromUtf8(e.what());
            promotions.clear();
        }
    }
    m_promotions = std::move(promotions);
    emit changed();
}
