// What memory the machine can still give (see memavail.h).
#include "memavail.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace sysmem {

namespace {

constexpr uint64_t kUnknown = std::numeric_limits<uint64_t>::max();

// The number at the start of text with an optional K/M/G suffix; kUnknown
// when there is none or it overflows.
uint64_t ParseSize(const char *text)
{
    if (!text || !std::isdigit(static_cast<unsigned char>(*text))) {
        return kUnknown;
    }
    uint64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        const uint64_t digit = uint64_t(*text - '0');
        if (value > (kUnknown - digit) / 10) {
            return kUnknown;
        }
        value = value * 10 + digit;
    }
    int shift = 0;
    switch (std::toupper(static_cast<unsigned char>(*text))) {
    case 'K': shift = 10; break;
    case 'M': shift = 20; break;
    case 'G': shift = 30; break;
    default: break;
    }
    if (shift && value > (kUnknown >> shift)) {
        return kUnknown;
    }
    return value << shift;
}

// MemAvailable of /proc/meminfo in bytes.
uint64_t MemInfoAvailable()
{
    FILE *file = std::fopen("/proc/meminfo", "re");
    if (!file) {
        return kUnknown;
    }
    uint64_t bytes = kUnknown;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, "MemAvailable:", 13) == 0) {
            const char *p = line + 13;
            while (*p == ' ' || *p == '\t') {
                ++p;
            }
            const uint64_t kib = ParseSize(p);   // "12345 kB"
            if (kib != kUnknown && kib <= (kUnknown >> 10)) {
                bytes = kib << 10;
            }
            break;
        }
    }
    std::fclose(file);
    return bytes;
}

// One number read from a control-group file; kUnknown for "max" or none.
uint64_t ReadCgroupNumber(const char *path)
{
    FILE *file = std::fopen(path, "re");
    if (!file) {
        return kUnknown;
    }
    char text[64] = "";
    const bool read = std::fgets(text, sizeof text, file) != nullptr;
    std::fclose(file);
    return read ? ParseSize(text) : kUnknown;
}

// The inactive file pages of the control group (memory.stat): page cache
// that the kernel gives back before it runs out, so not memory in use.
uint64_t CgroupReclaimable()
{
    FILE *file = std::fopen("/sys/fs/cgroup/memory.stat", "re");
    if (!file) {
        return 0;
    }
    uint64_t bytes = 0;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, "inactive_file ", 14) == 0) {
            const uint64_t value = ParseSize(line + 14);
            bytes = value == kUnknown ? 0 : value;
            break;
        }
    }
    std::fclose(file);
    return bytes;
}

// Room left under the memory limit of this process's control group (cgroup
// version 2, as seen from inside it). Its usage counts the page cache of
// every file read so far; the part the kernel can drop is left out.
uint64_t CgroupRoom()
{
    const uint64_t limit = ReadCgroupNumber("/sys/fs/cgroup/memory.max");
    if (limit == kUnknown) {
        return kUnknown;
    }
    uint64_t used = ReadCgroupNumber("/sys/fs/cgroup/memory.current");
    if (used == kUnknown) {
        return kUnknown;
    }
    const uint64_t reclaimable = CgroupReclaimable();
    used = reclaimable < used ? used - reclaimable : 0;
    return used >= limit ? 0 : limit - used;
}

}  // namespace

uint64_t AvailableBytes()
{
    uint64_t available = MemInfoAvailable();
    const uint64_t room = CgroupRoom();
    if (room < available) {
        available = room;
    }
    const uint64_t forced = ParseSize(std::getenv("KALMIO_MEMAVAILABLE"));
    if (forced < available) {
        available = forced;
    }
    return available;
}

bool Fits(uint64_t bytes)
{
    return bytes <= AvailableBytes();
}

bool FitsBlocks(uint64_t count, uint64_t size)
{
    if (size != 0 && count > kUnknown / size) {
        return false;
    }
    return Fits(count * size);
}

}  // namespace sysmem
