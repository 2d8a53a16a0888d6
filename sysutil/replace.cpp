// Putting a completely written file in the place of the one it replaces
// (see replace.h; compiled into the program and into the
// image-object library).
//
// The temporary file lives in a folder of its own, made for the save with
// mode 0700 and owned by this process's user, so that nobody else can open,
// add, remove or replace anything in it. That folder is reached only through
// the descriptor opened right after making it: another user who may write in
// the destination's folder can rename it or put a folder of theirs under its
// name, but that changes nothing for the save, which creates, writes and
// renames the file through descriptors. Writers that take only a path are
// given one through /proc/self/fd, which the kernel resolves through the
// same descriptor. The destination's folder is likewise opened once, and the
// last step is renameat() from the private folder into it.
#include "replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

__attribute__((visibility("default"))) void (*kalmio_replacing_hook)(
    const char *folder, const char *privateFolder, int descriptor) = nullptr;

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

// A folder for creating and renaming files in, readable when it may be (a
// folder that may only be written and searched still takes a save, whose
// folder then cannot be flushed).
int OpenFolder(const std::string &folder)
{
    const char *path = folder.empty() ? "." : folder.c_str();
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 || errno != EACCES ? fd : open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A name of fixed length for the private folder, so that every destination
// the folder accepts can be saved.
std::string FolderName()
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[8] = {};
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // Only the chance of a name being taken depends on the letters.
        static unsigned counter = 0;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const unsigned long long value = static_cast<unsigned long long>(now.tv_nsec) ^
                                         (static_cast<unsigned long long>(getpid()) << 32) ^
                                         (static_cast<unsigned long long>(++counter) << 20);
        for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(value >> (i * 8));
    }
    std::string name = ".kalmio-";
    for (unsigned char c : random) name += kLetters[c % (sizeof kLetters - 1)];
    return name;
}

// Removes every file in the folder of fd (a writer may have left some of its
// own beside the one it wrote).
void EmptyFolder(int fd)
{
    const int copy = dup(fd);
    DIR *dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0) close(copy);
        return;
    }
    std::vector<std::string> names;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    for (const std::string &name : names) unlinkat(fd, name.c_str(), 0);
}

}  // namespace

std::string ReplacedFile(const std::string &path)
{
    std::string target = path;
    // A bound on the chain, as the system's own lookup has, so that a loop
    // of links ends; the last name reached is then a link, which Begin
    // refuses.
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

Replacement::~Replacement()
{
    if (file_ >= 0) close(file_);
    if (private_ >= 0) {
        EmptyFolder(private_);
        close(private_);
        // By name, but only an empty folder goes: at worst an empty one that
        // another user put in the place of ours.
        unlinkat(parent_, folderName_.c_str(), AT_REMOVEDIR);
    }
    if (parent_ >= 0) close(parent_);
}

bool Replacement::Begin(const std::string &destination)
{
    if (parent_ >= 0 || destination.empty()) {
        return false;
    }
    const std::string target = ReplacedFile(destination);
    name_ = NameOf(target);
    if (name_.empty() || (parent_ = OpenFolder(FolderOf(target))) < 0) {
        return false;
    }

    // What the file it replaces allows, and the permissions it passes on.
    struct stat old;
    mode_t mode;
    const bool exists = fstatat(parent_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists) {
        // Only regular files are replaced: a folder cannot be opened for
        // writing, and devices and pipes are not files to put another in the
        // place of. In a sticky folder only the file's owner, the folder's
        // owner or a privileged process may rename another file over it.
        struct stat folder;
        const uid_t self = geteuid();
        if (!S_ISREG(old.st_mode) ||
            faccessat(parent_, name_.c_str(), W_OK, AT_EACCESS) != 0 ||
            (fstat(parent_, &folder) == 0 && (folder.st_mode & S_ISVTX) && self != 0 &&
             old.st_uid != self && folder.st_uid != self)) {
            return false;
        }
        // Set-user-ID and set-group-ID are never passed on: the new file is
        // not the program they were given to.
        mode = old.st_mode & 01777;
    } else if (errno == ENOENT) {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    } else {
        return false;
    }

    for (int attempt = 0; attempt < 100 && folderName_.empty(); ++attempt) {
        const std::string name = FolderName();
        if (mkdirat(parent_, name.c_str(), 0700) == 0) {
            folderName_ = name;
        } else if (errno != EEXIST) {
            return false;
        }
    }
    if (folderName_.empty()) {
        return false;
    }
    // The name may already lead elsewhere: only a folder that is this
    // user's and closed to everybody else is used.
    private_ = openat(parent_, folderName_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat folder;
    if (private_ < 0 || fstat(private_, &folder) != 0 || folder.st_uid != geteuid() ||
        (folder.st_mode & 077) != 0) {
        if (private_ >= 0) close(private_);
        private_ = -1;
        unlinkat(parent_, folderName_.c_str(), AT_REMOVEDIR);
        return false;
    }

    // Created readable by this user only, then given its owner, group and
    // mode before a byte is written (chown first: it would clear set-ID
    // bits, and a group given away may leave the file no longer ours).
    file_ = openat(private_, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0600);
    struct stat made;
    if (file_ < 0 || fstat(file_, &made) != 0) {
        return false;
    }
    device_ = made.st_dev;
    inode_ = made.st_ino;
    if (exists && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        fchown(file_, old.st_uid, old.st_gid) != 0) {
        // A user who is not privileged may still keep a group of theirs.
        const bool groupKept = fchown(file_, static_cast<uid_t>(-1), old.st_gid) == 0;
        (void)groupKept;
    }
    mode_ = mode;
    if (made.st_uid == geteuid() && geteuid() != 0) {
        mode |= S_IRUSR | S_IWUSR;
    }
    if (fchmod(file_, mode) != 0) {
        return false;
    }
    path_ = "/proc/self/fd/" + std::to_string(private_) + "/" + name_;
    if (kalmio_replacing_hook) {
        const std::string folderPath = FolderOf(target);
        kalmio_replacing_hook(folderPath.empty() ? "." : folderPath.c_str(), folderName_.c_str(),
                              file_);
    }
    return true;
}

bool Replacement::Commit()
{
    if (file_ < 0 || committed_) {
        return false;
    }
    // The file put in place is the one made with the right owner and mode,
    // never one a writer made in its stead.
    struct stat now;
    if (fstatat(private_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != device_ || now.st_ino != inode_ || fchmod(file_, mode_) != 0 ||
        fsync(file_) != 0 ||
        renameat(private_, name_.c_str(), parent_, name_.c_str()) != 0) {
        return false;
    }
    committed_ = true;
    EmptyFolder(private_);
    close(private_);
    private_ = -1;
    unlinkat(parent_, folderName_.c_str(), AT_REMOVEDIR);
    // The rename reaches the disk with the folder. A folder this process may
    // not read (opened with O_PATH) cannot be flushed; the file is in place
    // all the same.
    fsync(parent_);
    return true;
}

}  // namespace replacing
