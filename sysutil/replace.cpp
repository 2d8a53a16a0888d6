// Putting a completely written file in the place of the one it replaces
// (see replace.h; compiled into the program and into the
// image-object library).
//
// The temporary file lives in a folder of its own, made for the save with
// mode 0700 and owned by this process's user, so that nobody else can open,
// add, remove or replace anything in it. That folder is reached only through
// the descriptor opened right after making it and checked to be ours and
// closed to others: another user who may write in the destination's folder
// can rename it or put a folder of theirs under its name before it is
// opened, which makes the save try again under a new name, and afterwards
// changes nothing for the save, which creates, writes and renames the file
// through descriptors. Writers that take only a path are given one through
// /proc/self/fd, which the kernel resolves through the same descriptor. The
// destination's folder is likewise opened once, and the last step is
// renameat() from the private folder into it.
//
// A new file for a writer that needs no name for it is simpler still: made
// with O_TMPFILE in the destination's folder, it has no name anybody could
// reach until linkat() gives it the destination's, which fails rather than
// replace a file that took the name meanwhile.
#include "replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

__attribute__((visibility("default"))) void (*kalmio_replacing_hook)(
    const char *folder, const char *privateFolder, int descriptor) = nullptr;

namespace replacing {

namespace {

constexpr char kFolderPrefix[] = ".kalmio-";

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

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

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
    std::string name = kFolderPrefix;
    for (unsigned char c : random) name += kLetters[c % (sizeof kLetters - 1)];
    return name;
}

// The names in the folder of fd other than "." and "..".
std::vector<std::string> Names(int fd)
{
    std::vector<std::string> names;
    const int copy = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0) close(copy);
        return names;
    }
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

// Removes every file in the folder of fd (a writer may have left some of its
// own beside the one it wrote).
void EmptyFolder(int fd)
{
    for (const std::string &name : Names(fd)) unlinkat(fd, name.c_str(), 0);
}

// Whether a symbolic link owned by linkOwner, in a folder described by
// folder, is followed: as the kernel's protected_symlinks rule follows it.
bool MayFollow(uid_t linkOwner, const struct stat &folder)
{
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || linkOwner == geteuid() || linkOwner == folder.st_uid;
}

bool EndsWithNoCase(const std::string &text, const char *ending)
{
    const size_t n = std::char_traits<char>::length(ending);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, ending) == 0;
}

enum class Attributes { AccessAcl, User };

// Copies the access ACL, or the user.* extended attributes, of the file that
// path leads to onto fd. Attributes the file system does not hold are
// skipped; false when one that was read cannot be set.
bool CopyAttributes(const std::string &path, int fd, Attributes which)
{
    std::vector<char> list(1024);
    ssize_t length;
    while ((length = listxattr(path.c_str(), list.data(), list.size())) < 0 && errno == ERANGE) {
        list.resize(list.size() * 4);
    }
    if (length <= 0) {
        return true;
    }
    std::vector<char> value(256);
    for (const char *name = list.data(); name < list.data() + length; name += strlen(name) + 1) {
        const std::string key = name;
        if (which == Attributes::AccessAcl ? key != "system.posix_acl_access"
                                           : key.compare(0, 5, "user.") != 0) {
            continue;
        }
        ssize_t size;
        while ((size = getxattr(path.c_str(), name, value.data(), value.size())) < 0 &&
               errno == ERANGE) {
            value.resize(value.size() * 4);
        }
        if (size >= 0 && fsetxattr(fd, name, value.data(), static_cast<size_t>(size), 0) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string ReplacedFile(const std::string &path)
{
    std::string target = path;
    // A bound on the chain, as the system's own lookup has, so that a loop
    // of links ends; the last name reached is then a link, which Begin
    // refuses.
    for (int hop = 0; hop < 40; ++hop) {
        const std::string folderPath = FolderOf(target);
        const int folder = open(folderPath.empty() ? "." : folderPath.c_str(),
                                O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) {
            break;
        }
        const std::string name = NameOf(target);
        struct stat link, where;
        std::vector<char> buffer;
        ssize_t length = -1;
        if (fstatat(folder, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(link.st_mode) && fstat(folder, &where) == 0) {
            if (!MayFollow(link.st_uid, where)) {
                close(folder);
                return std::string();
            }
            buffer.resize(static_cast<size_t>(link.st_size > 0 ? link.st_size : 255) + 1);
            length = readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
        }
        close(folder);
        if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) {
            break;
        }
        std::string next(buffer.data(), static_cast<size_t>(length));
        if (next[0] != '/') {
            // A relative link names its target from the link's own folder.
            next = folderPath + next;
        }
        target = next;
    }
    return target;
}

bool WriteAll(int fd, const void *data, size_t size)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

Replacement::~Replacement()
{
    if (file_ >= 0) close(file_);
    if (private_ >= 0) {
        EmptyFolder(private_);
        RemovePrivateFolder();
        close(private_);
    }
    if (parent_ >= 0) close(parent_);
}

bool Replacement::RemovePrivateFolder()
{
    // By name, but only an empty folder goes: at worst an empty one that
    // another user put in the place of ours. Another user may have renamed
    // ours; it is then still in the destination's folder (only its owner
    // may move a folder of mode 0700 into another one), under another name.
    struct stat ours, named;
    if (fstat(private_, &ours) != 0) {
        return false;
    }
    std::string name = folderName_;
    if (fstatat(parent_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_ino != ours.st_ino || named.st_dev != ours.st_dev) {
        name.clear();
        for (const std::string &other : Names(parent_)) {
            if (fstatat(parent_, other.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                named.st_ino == ours.st_ino && named.st_dev == ours.st_dev) {
                name = other;
                break;
            }
        }
    }
    return !name.empty() && unlinkat(parent_, name.c_str(), AT_REMOVEDIR) == 0;
}

bool Replacement::MakePrivateFolder()
{
    const uid_t self = geteuid();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = FolderName();
        if (mkdirat(parent_, name.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (kalmio_replacing_hook) {
            kalmio_replacing_hook(folder_.c_str(), name.c_str(), -1);
        }
        // The name may already lead elsewhere: only a folder that is this
        // user's and closed to everybody else is used.
        const int fd = openat(parent_, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat folder;
        if (fd >= 0 && fstat(fd, &folder) == 0 && folder.st_uid == self &&
            (folder.st_mode & 077) == 0) {
            private_ = fd;
            folderName_ = name;
            // Made under a default ACL that denies its owner searching or
            // reading it, the folder is opened to them (and to nobody else).
            return (folder.st_mode & 0700) == 0700 || self == 0 ||
                   chmod(ProcPath(fd).c_str(), 0700) == 0;
        }
        if (fd >= 0) close(fd);
        if (attempt >= 8) {
            return false;
        }
        // Another user renamed our folder and put something of theirs under
        // its name. Ours can only have been renamed inside this folder (a
        // folder of ours is moved to another one only by us), and is empty:
        // the empty private folders of this user here go (which fails a save
        // of this user's that made one here at this very moment).
        for (const std::string &other : Names(parent_)) {
            struct stat st;
            if (other.compare(0, sizeof kFolderPrefix - 1, kFolderPrefix) == 0 &&
                fstatat(parent_, other.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(st.st_mode) && st.st_uid == self) {
                unlinkat(parent_, other.c_str(), AT_REMOVEDIR);
            }
        }
    }
    return false;
}

bool Replacement::MakeUnnamedFile()
{
    file_ = openat(parent_, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
    if (file_ < 0) {
        return false;   // a file system without unnamed files
    }
    // It is linked into place through /proc, which must lead to it.
    struct stat made, byPath;
    const std::string path = ProcPath(file_);
    if (fstat(file_, &made) != 0 || stat(path.c_str(), &byPath) != 0 ||
        made.st_dev != byPath.st_dev || made.st_ino != byPath.st_ino) {
        close(file_);
        file_ = -1;
        return false;
    }
    if (!SetMode(made.st_mode & 07777, true, false)) {
        close(file_);
        file_ = -1;
        return false;
    }
    path_ = path;
    return true;
}

bool Replacement::SetMode(mode_t mode, bool owned, bool always)
{
    mode_ = mode;
    mode_t writing = mode;
    if (owned && geteuid() != 0) {
        writing |= S_IRUSR | S_IWUSR;
    }
    restoreMode_ = writing != mode;
    return !(always || restoreMode_) || fchmod(file_, writing) == 0;
}

bool Replacement::Begin(const std::string &destination, const char *extension, bool byName)
{
    if (parent_ >= 0 || destination.empty()) {
        return false;
    }
    const std::string target = ReplacedFile(destination);
    name_ = NameOf(target);
    if (name_.empty() || (parent_ = OpenFolder(FolderOf(target))) < 0) {
        return false;
    }
    stagedName_ = name_;
    if (extension && !EndsWithNoCase(name_, extension)) {
        stagedName_ += extension;
    }

    // The file it replaces, held so that what it passes on all comes from
    // the same file.
    const int old = openat(parent_, name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (old < 0 && errno != ENOENT) {
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { if (fd >= 0) close(fd); }
    } oldCloser{old};
    struct stat before {};
    std::string attributesOf;
    replaces_ = old >= 0;
    const uid_t self = geteuid();
    if (replaces_) {
        // Only regular files are replaced: a folder cannot be opened for
        // writing, and devices and pipes are not files to put another in the
        // place of. In a sticky folder only the file's owner, the folder's
        // owner or a privileged process may rename another file over it.
        struct stat folder;
        if (fstat(old, &before) != 0 || !S_ISREG(before.st_mode) ||
            faccessat(parent_, name_.c_str(), W_OK, AT_EACCESS) != 0 ||
            (fstat(parent_, &folder) == 0 && (folder.st_mode & S_ISVTX) && self != 0 &&
             before.st_uid != self && folder.st_uid != self)) {
            return false;
        }
    }

    folder_ = FolderOf(target).empty() ? "." : FolderOf(target);
    if (!replaces_ && !byName && !extension && MakeUnnamedFile()) {
        if (kalmio_replacing_hook) {
            kalmio_replacing_hook(folder_.c_str(), "", file_);
        }
        return true;
    }
    if (!MakePrivateFolder()) {
        return false;
    }

    // A new file is created as a plain open creates one in the destination's
    // folder: the private folder took that folder's default ACL as its own.
    // A replacement starts readable by this user only, and gets the old
    // file's owner, group and mode before a byte is written (chown first:
    // it would clear set-ID bits, and a group given away may leave the file
    // no longer ours).
    file_ = openat(private_, stagedName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   replaces_ ? 0600 : 0666);
    struct stat made;
    if (file_ < 0 || fstat(file_, &made) != 0) {
        return false;
    }
    device_ = made.st_dev;
    inode_ = made.st_ino;
    if (replaces_) {
        bool ownerKept = made.st_uid == before.st_uid;
        if ((!ownerKept || made.st_gid != before.st_gid) &&
            fchown(file_, before.st_uid, before.st_gid) == 0) {
            ownerKept = true;
        } else if (made.st_gid != before.st_gid) {
            // A user who is not privileged may still keep a group of theirs.
            (void)fchown(file_, static_cast<uid_t>(-1), before.st_gid);
        }
        // Set-user-ID and set-group-ID are never passed on: the new file is
        // not the program they were given to.
        mode_t mode = before.st_mode & 01777;
        if (!ownerKept) {
            // This user, now the owner, keeps what they could do to the old
            // file through its group, its ACL or as anybody else.
            const struct { int test; mode_t bit; } rights[] = {
                {R_OK, S_IRUSR}, {W_OK, S_IWUSR}, {X_OK, S_IXUSR}};
            for (const auto &right : rights) {
                if (faccessat(parent_, name_.c_str(), right.test, AT_EACCESS) == 0) {
                    mode |= right.bit;
                }
            }
        }
        // The old file's attributes are read through /proc where it is
        // there, else by its name.
        attributesOf = ProcPath(old);
        if (access(attributesOf.c_str(), F_OK) != 0) attributesOf = FolderOf(target) + name_;
        if (!CopyAttributes(attributesOf, file_, Attributes::AccessAcl) ||
            !SetMode(mode, made.st_uid == self, true) ||
            !CopyAttributes(attributesOf, file_, Attributes::User)) {
            return false;
        }
    } else if (!SetMode(made.st_mode & 07777, true, false)) {
        return false;
    }
    path_ = ProcPath(private_) + "/" + stagedName_;
    if (kalmio_replacing_hook) {
        kalmio_replacing_hook(folder_.c_str(), folderName_.c_str(), file_);
    }
    return true;
}

bool Replacement::Commit()
{
    if (file_ < 0 || committed_) {
        return false;
    }
    // An empty file was never written: its writer failed, or wrote another.
    struct stat written;
    if (fstat(file_, &written) != 0 || written.st_size == 0 ||
        (restoreMode_ && fchmod(file_, mode_) != 0)) {
        return false;
    }
    if (private_ < 0) {
        // A new file without a name: linked in only where nothing has taken
        // the name meanwhile.
        committed_ = linkat(AT_FDCWD, path_.c_str(), parent_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0;
        return committed_;
    }
    // The file put in place is the one made with the right owner and mode,
    // never one a writer made in its stead.
    struct stat now;
    if (fstatat(private_, stagedName_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != device_ || now.st_ino != inode_ || (replaces_ && fsync(file_) != 0) ||
        renameat(private_, stagedName_.c_str(), parent_, name_.c_str()) != 0) {
        return false;
    }
    committed_ = true;
    if (!RemovePrivateFolder() && errno == ENOTEMPTY) {
        // A writer left files of its own beside the one it wrote.
        EmptyFolder(private_);
        RemovePrivateFolder();
    }
    close(private_);
    private_ = -1;
    // The rename reaches the disk with the folder. A folder this process may
    // not read (opened with O_PATH) cannot be flushed; the file is in place
    // all the same.
    if (replaces_) {
        fsync(parent_);
    }
    return true;
}

}  // namespace replacing
