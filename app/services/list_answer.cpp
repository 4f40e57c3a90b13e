/*
 * Copies each list element into the result in the answer's order; one element of another kind
 * fails the call, so a caller never gets part of a list.
 */
#include "app/services/list_answer.h"

std::vector<Json> listAnswerObjects(const Json &answer)
{
    std::vector<Json> items;
    if (!answer.is_object())
        throw JsonTypeError("the answer is not an object");
    const Json *list = json::list(answer, {"resultados", "results"});
    if (!list)
        return items;
    items.reserve(list->size());
    for (const Json &item : *list) {
        if (!item.is_object())
            throw JsonTypeError("a list element is not an object");
        items.push_back(item);
    }
    return items;
}
