// Temporary stand-ins for the services half (bitmaps, clock, popups) until
// it is merged; removed before the work is handed in.
#include "internal/bitmaps.h"
#include "internal/services.h"

#include <cstddef>
#include <map>

namespace engine {
namespace {
std::map<int, BitmapData> &Store()
{
    static std::map<int, BitmapData> s;
    return s;
}
int gNext = 1;
}  // namespace

uint32_t BitmapData::Pixel(int x, int y) const
{
    size_t i = static_cast<size_t>(y) * width + x;
    if (depth == 8) return static_cast<uint32_t>(colorTable[bits[i]]) & 0xFFFFFF;
    return (uint32_t(bits[i * 3]) << 16) | (uint32_t(bits[i * 3 + 1]) << 8) | bits[i * 3 + 2];
}
const BitmapData *FindBitmap(int id)
{
    auto it = Store().find(id);
    return it == Store().end() ? nullptr : &it->second;
}
int AddBitmap(BitmapData data)
{
    Store()[gNext] = std::move(data);
    return gNext++;
}
bool ClockInjected() { return false; }
bool RunPendingModalAction() { return false; }
}  // namespace engine
