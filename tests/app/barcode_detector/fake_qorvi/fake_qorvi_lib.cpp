// Tests only: a stand-in for the detector library whose replies the test chooses. The picture
// bytes are the reply: "NULL" answers a null pointer, anything else is answered as it came.
// It counts what it handed out and what came back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#define FAKE_QORVI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::set<char *> g_fakeQorviOut;
int g_fakeQorviHanded = 0;
int g_fakeQorviReleased = 0;
int g_fakeQorviForeign = 0;
int g_fakeQorviInits = 0;
std::string g_fakeQorviLastCall;

} // namespace

FAKE_QORVI_EXPORT int32_t sdk_init(const char *model_path)
{
    ++g_fakeQorviInits;
    std::ifstream model(model_path ? model_path : "", std::ios::binary);
    std::string first;
    std::getline(model, first);
    // A model whose first line is "refuse" is refused.
    return first == "refuse" ? 5 : 0;
}

FAKE_QORVI_EXPORT char *process_image(int32_t format, uint8_t *data, intptr_t length, uint32_t a,
                                      uint32_t b, uint32_t c, bool flag)
{
    g_fakeQorviLastCall = std::to_string(format) + "," + std::to_string(length) + "," +
                          std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) +
                          "," + (flag ? "true" : "false");
    const std::string picture(reinterpret_cast<const char *>(data), std::size_t(length));
    if (picture == "NULL")
        return nullptr;
    char *reply = static_cast<char *>(std::malloc(picture.size() + 1));
    std::memcpy(reply, picture.c_str(), picture.size() + 1);
    g_fakeQorviOut.insert(reply);
    ++g_fakeQorviHanded;
    return reply;
}

#ifndef FAKE_QORVI_WITHOUT_YUV
FAKE_QORVI_EXPORT char *process_yuv420_image(uint8_t *, intptr_t, uint8_t *, intptr_t, uint8_t *,
                                             intptr_t, uint32_t, uint32_t, uint32_t, uint32_t, bool)
{
    return nullptr;
}
#endif

FAKE_QORVI_EXPORT void free_qorvi_string(char *text)
{
    if (g_fakeQorviOut.erase(text) == 0) {
        ++g_fakeQorviForeign;
        return;
    }
    ++g_fakeQorviReleased;
    std::free(text);
}

// handed, released, foreign frees, sdk_init calls
FAKE_QORVI_EXPORT void fake_qorvi_counts(int *counts)
{
    counts[0] = g_fakeQorviHanded;
    counts[1] = g_fakeQorviReleased;
    counts[2] = g_fakeQorviForeign;
    counts[3] = g_fakeQorviInits;
}

FAKE_QORVI_EXPORT const char *fake_qorvi_last_call()
{
    return g_fakeQorviLastCall.c_str();
}
