// What memory the machine can still give (see memavail.h).
#include "memavail.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace sysmem {

namespace {

constexpr uint64_t kUnknown = std::numeric_limits<uint64_t>::max();

// What may be handed out after a reading of the figure before it is read
// again, and for how long (see memavail.h).
constexpr uint64_t kAllowanceBytes = uint64_t(16) << 20;
constexpr int64_t kAllowanceNanoseconds = 1000000000;

// The text of a small file (at most size - 1 bytes, ended by a 0); false
// when it cannot be read.
bool ReadText(const std::string &path, char *text, size_t size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    size_t length = 0;
    while (length + 1 < size) {
        const ssize_t got = ::read(fd, text + length, size - 1 - length);
        if (got <= 0) {
            break;
        }
        length += size_t(got);
    }
    ::close(fd);
    text[length] = 0;
    return length > 0;
}

// The whole number at the start of text (after blanks), its end in *end;
// kUnknown when there is none or it does not fit in 64 bits.
uint64_t LeadingNumber(const char *text, const char **end)
{
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    *end = text;
    if (!std::isdigit(static_cast<unsigned char>(*text))) {
        return kUnknown;
    }
    uint64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        const uint64_t digit = uint64_t(*text - '0');
        if (value > (kUnknown - 1 - digit) / 10) {
            return kUnknown;
        }
        value = value * 10 + digit;
    }
    *end = text;
    return value;
}

// One number of a control-group file; kUnknown for "max" or none, or for
// cgroup version 1's "no limit" (the largest page count in bytes, about
// 2^63).
uint64_t ReadNumber(const std::string &path)
{
    char text[64];
    const char *end = nullptr;
    const uint64_t value = ReadText(path, text, sizeof text) ? LeadingNumber(text, &end) : kUnknown;
    return value < (uint64_t(1) << 62) ? value : kUnknown;
}

// The value of the line "key value" in a file such as memory.stat or
// /proc/meminfo (key with its colon where the file has one); kUnknown
// without it.
uint64_t ReadKey(const std::string &path, const char *key)
{
    char text[8192];
    if (!ReadText(path, text, sizeof text)) {
        return kUnknown;
    }
    const size_t length = std::strlen(key);
    for (const char *line = text; *line;) {
        if (std::strncmp(line, key, length) == 0 && (line[length] == ' ' || line[length] == '\t')) {
            const char *end = nullptr;
            return LeadingNumber(line + length, &end);
        }
        const char *next = std::strchr(line, '\n');
        if (!next) {
            break;
        }
        line = next + 1;
    }
    return kUnknown;
}

// Room left under a limit for a group whose usage counts reclaimable page
// cache; kUnknown without a limit.
uint64_t Room(uint64_t limit, uint64_t used, uint64_t reclaimable)
{
    if (limit == kUnknown) {
        return kUnknown;
    }
    if (used == kUnknown) {
        used = 0;   // a limit with no usage to set against it still stands
    }
    if (reclaimable != kUnknown) {
        used = reclaimable < used ? used - reclaimable : 0;
    }
    return used >= limit ? 0 : limit - used;
}

// The folder of the process's group under root, then those of every group
// above it up to root itself. A path that climbs out of the namespace's
// view ("/..") leaves only the root.
template <typename Each>
void EachGroupUp(const std::string &root, std::string group, Each each)
{
    if (group.find("/..") != std::string::npos) {
        group.clear();
    }
    while (!group.empty() && group.back() == '/') {
        group.pop_back();
    }
    for (;;) {
        each(root + group);
        if (group.empty()) {
            return;
        }
        const size_t slash = group.rfind('/');
        group.erase(slash == std::string::npos ? 0 : slash);
    }
}

// The smallest room under the limits of the process's group and those
// above it, for each control-group hierarchy /proc/self/cgroup names.
uint64_t CgroupRoom(const Sources &sources)
{
    char text[8192];
    if (!ReadText(sources.selfCgroup, text, sizeof text)) {
        return kUnknown;
    }
    uint64_t room = kUnknown;
    for (char *line = text; line && *line;) {
        char *next = std::strchr(line, '\n');
        if (next) {
            *next++ = 0;
        }
        // "id:controllers:path"; version 2 has id 0 and no controllers
        char *controllers = std::strchr(line, ':');
        char *path = controllers ? std::strchr(controllers + 1, ':') : nullptr;
        if (path) {
            *path++ = 0;
            ++controllers;
            if (std::strncmp(line, "0:", 2) == 0 && *controllers == 0) {
                EachGroupUp(sources.cgroup2, path, [&](const std::string &dir) {
                    const uint64_t limit = std::min(ReadNumber(dir + "/memory.max"),
                                                    ReadNumber(dir + "/memory.high"));
                    if (limit != kUnknown) {
                        room = std::min(room, Room(limit, ReadNumber(dir + "/memory.current"),
                                                   ReadKey(dir + "/memory.stat", "inactive_file")));
                    }
                });
            } else {
                const std::string list = std::string(",") + controllers + ",";
                if (list.find(",memory,") != std::string::npos) {
                    EachGroupUp(sources.cgroup1Memory, path, [&](const std::string &dir) {
                        const uint64_t limit = ReadNumber(dir + "/memory.limit_in_bytes");
                        if (limit != kUnknown) {
                            room = std::min(room, Room(limit, ReadNumber(dir + "/memory.usage_in_bytes"),
                                                       ReadKey(dir + "/memory.stat", "total_inactive_file")));
                        }
                    });
                }
            }
        }
        line = next;
    }
    return room;
}

// KALMIO_MEMAVAILABLE read from text into *bytes (kUnknown for a value of
// blanks only); nullptr, or why it cannot be read.
const char *ParseFigure(const char *text, uint64_t *bytes)
{
    const char *p = text;
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    if (*p == 0) {
        *bytes = kUnknown;
        return nullptr;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
        return "it does not start with a whole number";
    }
    const uint64_t value = LeadingNumber(p, &p);
    if (value == kUnknown) {
        return "the number is too large";
    }
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    int shift = 0;
    switch (std::toupper(static_cast<unsigned char>(*p))) {
    case 'K': shift = 10; break;
    case 'M': shift = 20; break;
    case 'G': shift = 30; break;
    case 'T': shift = 40; break;
    default: break;
    }
    if (shift) {
        ++p;
        if (std::toupper(static_cast<unsigned char>(p[0])) == 'I' &&
            std::toupper(static_cast<unsigned char>(p[1])) == 'B') {
            p += 2;
        } else if (std::toupper(static_cast<unsigned char>(*p)) == 'B') {
            ++p;
        }
    } else if (std::toupper(static_cast<unsigned char>(*p)) == 'B') {
        ++p;
    }
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    if (*p) {
        return "a whole number of bytes may only be followed by B, K, M, G or T (KB or KiB, ...)";
    }
    if (value > (kUnknown - 1) >> shift) {
        return "the number is too large";
    }
    *bytes = value << shift;
    return nullptr;
}

std::mutex mutex;

// The figure KALMIO_MEMAVAILABLE sets; kUnknown when it sets none. A value
// that cannot be read is reported once.
uint64_t ForcedFigure()
{
    static std::string reported;
    const char *text = std::getenv("KALMIO_MEMAVAILABLE");
    if (!text) {
        return kUnknown;
    }
    uint64_t bytes = kUnknown;
    if (const char *why = ParseFigure(text, &bytes)) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (reported != text) {
            reported = text;
            std::fprintf(stderr, "KALMIO_MEMAVAILABLE=\"%s\" is ignored: %s.\n", text, why);
        }
        return kUnknown;
    }
    return bytes;
}

int64_t Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// What may still be handed out without reading the figure again, the
// KALMIO_MEMAVAILABLE figure it was read under, and until when.
struct Allowance {
    uint64_t bytes = 0;
    uint64_t forced = kUnknown;
    int64_t until = 0;
} allowance;

}  // namespace

uint64_t MachineBytes(const Sources &sources)
{
    const uint64_t kib = ReadKey(sources.meminfo, "MemAvailable:");
    const uint64_t available = kib <= (kUnknown >> 10) ? kib << 10 : kUnknown;
    return std::min(available, CgroupRoom(sources));
}

uint64_t AvailableBytes()
{
    const uint64_t forced = ForcedFigure();
    return std::min(MachineBytes(Sources()), forced);
}

bool Fits(uint64_t bytes)
{
    if (bytes == 0) {
        return true;
    }
    const uint64_t forced = ForcedFigure();
    const int64_t now = Now();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (allowance.forced == forced && now < allowance.until && bytes <= allowance.bytes) {
            allowance.bytes -= bytes;
            return true;
        }
    }
    const uint64_t figure = std::min(MachineBytes(Sources()), forced);
    const bool fits = bytes <= figure;
    const std::lock_guard<std::mutex> lock(mutex);
    allowance.bytes = std::min(fits ? figure - bytes : figure, kAllowanceBytes);
    allowance.forced = forced;
    allowance.until = now + kAllowanceNanoseconds;
    return fits;
}

bool FitsBlocks(uint64_t count, uint64_t size)
{
    if (size != 0 && count > kUnknown / size) {
        return false;
    }
    return Fits(count * size);
}

}  // namespace sysmem
