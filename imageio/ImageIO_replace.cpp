// Putting a completely written file in the place of the one it replaces.
#include "ImageIO_internal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace imageio {

std::string ReplacedFile(const std::string &path)
{
    std::string target = path;
    // A bound on the chain, as the system's own lookup has, so that a loop
    // of links ends; the last name reached is then written as it stands.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat link;
        if (lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            break;
        }
        std::vector<char> buffer(static_cast<size_t>(link.st_size > 0 ? link.st_size : 255) + 1);
        const ssize_t length = readlink(target.c_str(), buffer.data(), buffer.size());
        if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) {
            break;
        }
        std::string next(buffer.data(), static_cast<size_t>(length));
        if (next[0] != '/') {
            // A relative link names its target from the link's own folder.
            const size_t slash = target.rfind('/');
            if (slash != std::string::npos) {
                next = target.substr(0, slash + 1) + next;
            }
        }
        target = next;
    }
    return target;
}

bool MoveIntoPlace(const std::string &written, const std::string &destination)
{
    struct stat existing;
    mode_t mode;
    if (stat(destination.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    return chmod(written.c_str(), mode) == 0 &&
           std::rename(written.c_str(), destination.c_str()) == 0;
}

}  // namespace imageio
