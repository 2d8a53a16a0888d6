// Putting a completely written file in the place of the one it replaces
// (see replace.h; compiled into the program and into the
// image-object library).
#include "replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace replacing {

namespace {

// The folder part of a path with its final slash ("" for a bare name).
std::string FolderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ReplacedFile(const std::string &path)
{
    std::string target = path;
    // A bound on the chain, as the system's own lookup has, so that a loop
    // of links ends; the last name reached is then a link, which
    // MayReplace refuses.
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
            next = FolderOf(target) + next;
        }
        target = next;
    }
    return target;
}

bool MayReplace(const std::string &target)
{
    struct stat file;
    if (lstat(target.c_str(), &file) != 0) {
        return errno == ENOENT;
    }
    // Only regular files are replaced: a folder cannot be opened for
    // writing, and devices and pipes are not files to put another in the
    // place of.
    if (!S_ISREG(file.st_mode) || faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        return false;
    }
    // In a sticky folder only the file's owner, the folder's owner or a
    // privileged process may rename another file over it.
    const std::string folder = FolderOf(target);
    struct stat parent;
    const uid_t self = geteuid();
    return stat(folder.empty() ? "." : folder.c_str(), &parent) != 0 ||
           !(parent.st_mode & S_ISVTX) || self == 0 || file.st_uid == self ||
           parent.st_uid == self;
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

Replacement::~Replacement()
{
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    } else if (!committed_ && !temp_.empty()) {
        unlink(temp_.c_str());
    }
}

bool Replacement::Begin(const std::string &destination, Kind kind, size_t longestPath)
{
    if (!temp_.empty() || destination.empty()) {
        return false;
    }
    destination_ = ReplacedFile(destination);
    if (!MayReplace(destination_)) {
        return false;
    }
    const std::string folder = FolderOf(destination_);
    const std::string name = NameOf(destination_);
    if (kind == Kind::kInFolder) {
        std::string pattern = (folder.empty() ? "./" : folder) + ".kalmio-XXXXXX";
        if (pattern.size() + 1 + name.size() >= longestPath || !mkdtemp(pattern.data())) {
            return false;
        }
        folder_ = pattern;
        temp_ = folder_ + "/" + name;
        return true;
    }
    // The temporary name keeps the destination's extension, for writers
    // that choose a format by it.
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? ".tmp" : name.substr(dot);
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = folder + ".kalmio-" + std::to_string(getpid()) + "-" +
                                      std::to_string(counter++) + extension;
        if (candidate.size() >= longestPath) {
            return false;
        }
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            temp_ = candidate;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool Replacement::Commit()
{
    if (temp_.empty() || committed_ || !MoveIntoPlace(temp_, destination_)) {
        return false;
    }
    committed_ = true;
    return true;
}

}  // namespace replacing
