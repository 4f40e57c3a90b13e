/*
 * Checks the preset reasons of each kind tried here and how a picked index plus free text becomes
 * the final answer, with plain calls and no window.
 */
#include <gtest/gtest.h>

#include "app/widgets/common/cancel_kind.h"

namespace {

TEST(CancelKind, AjusteOffersItsThreePresets)
{
    EXPECT_EQ(cancelKindReasons(CancelKind::ajuste),
              QStringList({"Error de captura", "Conteo equivocado", "Producto equivocado"}));
    EXPECT_EQ(cancelKindText(CancelKind::inventarioFisico), "CancelKind.inventarioFisico");
}

TEST(CancelKind, PickedReasonFollowsChoiceAndFreeText)
{
    const QStringList reasons = cancelKindReasons(CancelKind::venta);
    // One past the last preset is the free-text choice. There the text is trimmed before its
    // length counts: "  abc  " answers "Otro: abc", while "  ab  " has two characters left and
    // answers nothing.
    const int otro = int(reasons.size());
    const struct
    {
        std::optional<int> selected;
        const char *text;
        const char *answer;
    } cases[] = {
        {std::nullopt, "", ""},
        {1, "ignored", "El cliente se arrepintió"},
        {otro, "ab", ""},
        {otro, "  ab  ", ""},
        {otro, "  abc  ", "Otro: abc"},
        {otro, "", ""},
        {otro, "a b", "Otro: a b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pickedCancelReason(reasons, c.selected, QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.answer))
            << c.text;
}

} // namespace
