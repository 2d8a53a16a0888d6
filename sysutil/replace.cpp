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
#include <sched.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

__attribute__((visibility("default"))) void (*kalmio_replacing_hook)(
    const char *folder, const char *privateFolder, int descriptor) = nullptr;

namespace replacing {

namespace {

constexpr char kFolderPrefix[] = ".kalmio-";

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The folder found for a save, opened with O_PATH, readable when it may be
// (a folder that may only be written and searched still takes a save,
// whose folder then cannot be flushed).
int Readable(int folder)
{
    const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return folder;
    }
    close(folder);
    return fd;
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

// The rights a file gives, read from its access ACL or its mode: its owner's,
// its group's and everybody else's, and those of the users and groups its
// ACL names (a named entry's and the group's as far as the ACL's mask lets
// them through).
struct Rights {
    unsigned owner = 0, group = 0, others = 0;
    std::map<uint32_t, unsigned> users, groups;

    unsigned Mask() const
    {
        unsigned mask = group;
        for (const auto &entry : users) mask |= entry.second;
        for (const auto &entry : groups) mask |= entry.second;
        return mask;
    }
};

// POSIX ACLs as the kernel stores them in system.posix_acl_access: version
// 2, then entries of a tag, rights and an id, little-endian, sorted by tag
// and within a tag by id.
constexpr char kAccessAcl[] = "system.posix_acl_access";
enum : unsigned { kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10,
                  kOther = 0x20 };

unsigned Little(const char *bytes, int n)
{
    unsigned value = 0;
    for (int i = n - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

Rights RightsOf(const std::string &path, mode_t mode)
{
    Rights rights;
    rights.owner = (mode >> 6) & 7;
    rights.group = (mode >> 3) & 7;
    rights.others = mode & 7;
    std::vector<char> acl(256);
    ssize_t size;
    while ((size = getxattr(path.c_str(), kAccessAcl, acl.data(), acl.size())) < 0 &&
           errno == ERANGE) {
        acl.resize(acl.size() * 4);
    }
    if (size < 4 || (size - 4) % 8 != 0 || Little(acl.data(), 4) != 2) {
        return rights;   // none: the mode says it all
    }
    unsigned mask = 7;
    for (const char *entry = acl.data() + 4; entry < acl.data() + size; entry += 8) {
        const unsigned perm = Little(entry + 2, 2) & 7;
        const uint32_t id = Little(entry + 4, 4);
        switch (Little(entry, 2)) {
        case kUserObj: rights.owner = perm; break;
        case kUser: rights.users[id] = perm; break;
        case kGroupObj: rights.group = perm; break;
        case kGroup: rights.groups[id] = perm; break;
        case kMask: mask = perm; break;
        case kOther: rights.others = perm; break;
        }
    }
    rights.group &= mask;
    for (auto &entry : rights.users) entry.second &= mask;
    for (auto &entry : rights.groups) entry.second &= mask;
    return rights;
}

std::string AclOf(const Rights &rights)
{
    std::string bytes;
    const auto put = [&bytes](unsigned value, int n) {
        for (int i = 0; i < n; ++i) bytes += static_cast<char>(value >> (8 * i));
    };
    const auto entry = [&put](unsigned tag, unsigned perm, uint32_t id) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    };
    constexpr uint32_t kNoId = 0xFFFFFFFFu;
    put(2, 4);
    entry(kUserObj, rights.owner, kNoId);
    for (const auto &[id, perm] : rights.users) entry(kUser, perm, id);
    entry(kGroupObj, rights.group, kNoId);
    for (const auto &[id, perm] : rights.groups) entry(kGroup, perm, id);
    entry(kMask, rights.Mask(), kNoId);
    entry(kOther, rights.others, kNoId);
    return bytes;
}

// Gives fd the access ACL acl, or none ("": one the file took from its
// folder's default ACL goes). False, with errno EOPNOTSUPP where the file
// system holds no ACLs, when acl cannot be set.
bool SetAccessAcl(int fd, const std::string &acl)
{
    if (!acl.empty()) {
        return fsetxattr(fd, kAccessAcl, acl.data(), acl.size(), 0) == 0;
    }
    return fremovexattr(fd, kAccessAcl) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
}

// Gives fd, the successor (owned by now's owner and group) of a file with
// before's owner, group and mode whose attributes path reads, what the old
// file gave everybody but this user, who holds ownRights: the old owner and
// the old group their rights through entries of the access ACL, a new
// group what it had before (what everybody else had, unless the ACL named
// it). Root, whose access no mode limits, needs no entry. Where the file
// system holds no ACLs, the mode keeps for the group and everybody else
// only what all who may now fall among them had (see replace.h). mode: the
// permissions that go with it.
bool PassOnRights(int fd, const std::string &path, const struct stat &before,
                  const struct stat &now, unsigned ownRights, mode_t &mode)
{
    const Rights old = RightsOf(path, before.st_mode);
    Rights rights = old;
    const bool ownerKept = now.st_uid == before.st_uid;
    const bool groupKept = now.st_gid == before.st_gid;
    const bool oldOwnerCounts = !ownerKept && before.st_uid != 0;
    if (!ownerKept) {
        rights.users.erase(now.st_uid);
        if (oldOwnerCounts) rights.users[before.st_uid] = old.owner;
        rights.owner = ownRights;
    }
    if (!groupKept) {
        rights.groups[before.st_gid] |= old.group;
        const auto named = rights.groups.find(now.st_gid);
        rights.group = named == rights.groups.end() ? old.others : named->second;
        if (named != rights.groups.end()) rights.groups.erase(named);
    }
    const bool named = !rights.users.empty() || !rights.groups.empty();
    if (SetAccessAcl(fd, named ? AclOf(rights) : std::string())) {
        mode = (before.st_mode & S_ISVTX) | rights.owner << 6 | rights.Mask() << 3 | rights.others;
        return true;
    }
    if (errno != EOPNOTSUPP) {
        return false;
    }
    // The old owner now falls into the group or among everybody else, and
    // the old group's members, with a new group, among everybody else.
    const unsigned oldOwner = oldOwnerCounts ? old.owner : 7;
    const unsigned others = old.others & oldOwner & (groupKept ? 7 : old.group);
    const unsigned group = groupKept ? old.group & oldOwner : others;
    mode = (before.st_mode & S_ISVTX) | rights.owner << 6 | group << 3 | others;
    return true;
}

// Whether this process is in group.
bool InGroup(gid_t group)
{
    if (getegid() == group) {
        return true;
    }
    const int n = getgroups(0, nullptr);
    std::vector<gid_t> groups(n > 0 ? static_cast<size_t>(n) : 0);
    return n > 0 && getgroups(n, groups.data()) == n &&
           std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Makes a folder of mode 0700, less what the umask takes away; unmasked,
// with mode 0700 whatever the process's umask, made by a thread with a umask
// of its own. (A folder made in one with the set-group-ID bit takes that bit
// and its group, and chmod would clear the bit again for a user who is not
// in that group.)
int MakeFolder(int parent, const char *name, bool unmasked)
{
    if (unmasked) {
        int made = -1, error = 0;
        try {
            std::thread([&] {
                if (unshare(CLONE_FS) == 0) umask(0);
                made = mkdirat(parent, name, 0700);
                error = errno;
            }).join();
            errno = error;
            return made;
        } catch (const std::system_error &) {
            // No thread: the umask applies.
        }
    }
    return mkdirat(parent, name, 0700);
}

// Where a save to path goes: the folder that is to hold the file (opened
// with O_PATH), that folder as a path (for the test hook and for reading
// attributes by name) and the file's name in it. The path is walked a name
// at a time; a symbolic link met anywhere on it, for a folder or for the
// file, is followed only where MayFollow allows it, and its owner is the
// owner of the very link that is read.
struct Found {
    int folder = -1;
    std::string folderPath;
    std::string name;
};

constexpr int kMostLinks = 40;   // as the system's own lookup, so that a loop of links ends

// Puts the names of path on pending, the first at the back; a final slash
// leaves an empty last name (a folder's, never a file's).
void PushNames(const std::string &path, std::vector<std::string> &pending)
{
    std::vector<std::string> names;
    for (size_t start = 0; start <= path.size();) {
        const size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start || slash == path.size()) names.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    pending.insert(pending.end(), names.rbegin(), names.rend());
}

bool Find(const std::string &path, Found &found)
{
    const bool absolute = !path.empty() && path[0] == '/';
    int folder = open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::string folderPath = absolute ? "/" : "./";
    std::vector<std::string> pending;
    if (!path.empty()) PushNames(path, pending);
    int links = 0;
    while (folder >= 0 && !pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        const bool last = pending.empty();
        if (last && (name.empty() || name == "." || name == "..")) {
            break;
        }
        if (name.empty() || name == ".") {
            continue;
        }
        const int next = openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            if (last && errno == ENOENT) {
                found = {folder, folderPath, name};   // a new file
                return true;
            }
            break;
        }
        struct stat st, in;
        if (fstat(next, &st) != 0) {
            close(next);
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
            const ssize_t length =
                ++links <= kMostLinks && fstat(folder, &in) == 0 && MayFollow(st.st_uid, in)
                    ? readlinkat(next, "", target.data(), target.size())
                    : -1;
            close(next);
            if (length <= 0 || static_cast<size_t>(length) >= target.size()) {
                break;
            }
            if (target[0] == '/') {
                close(folder);
                folder = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                folderPath.assign(1, '/');
            }
            PushNames(std::string(target.data(), static_cast<size_t>(length)), pending);
            continue;
        }
        if (last) {
            close(next);
            found = {folder, folderPath, name};
            return true;
        }
        close(folder);
        folder = next;
        folderPath += name + "/";
        if (!S_ISDIR(st.st_mode)) {
            break;
        }
    }
    if (folder >= 0) close(folder);
    return false;
}

}  // namespace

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
    // In a folder with the set-group-ID bit, files get its group: the
    // private folder must keep the bit for the file made in it to get the
    // group a plain open gives.
    struct stat where;
    const bool keepSetGid = fstat(parent_, &where) == 0 && (where.st_mode & S_ISGID) &&
                            !InGroup(where.st_gid);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = FolderName();
        if (MakeFolder(parent_, name.c_str(), keepSetGid) != 0) {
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
            // Made under a umask or a default ACL that denies its owner
            // writing, searching or reading it, the folder is opened to them
            // (and to nobody else): through /proc, else by its name, which
            // must still lead to it.
            if ((folder.st_mode & 0700) == 0700 || self == 0 ||
                chmod(ProcPath(fd).c_str(), 0700) == 0) {
                return true;
            }
            return fchmodat(parent_, name.c_str(), 0700, 0) == 0 && fstat(fd, &folder) == 0 &&
                   (folder.st_mode & 0777) == 0700;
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
    Found found;
    if (!Find(destination, found)) {
        return false;
    }
    parent_ = Readable(found.folder);
    folder_ = found.folderPath;
    name_ = found.name;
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
        if ((made.st_uid != before.st_uid || made.st_gid != before.st_gid) &&
            fchown(file_, before.st_uid, before.st_gid) != 0 && made.st_gid != before.st_gid) {
            // A user who is not privileged may still keep a group of theirs.
            (void)fchown(file_, static_cast<uid_t>(-1), before.st_gid);
        }
        struct stat now;
        if (fstat(file_, &now) != 0) {
            return false;
        }
        // The old file's attributes are read through /proc where it is
        // there, else by its name.
        attributesOf = ProcPath(old);
        if (access(attributesOf.c_str(), F_OK) != 0) attributesOf = folder_ + name_;
        // Set-user-ID and set-group-ID are never passed on: the new file is
        // not the program they were given to.
        mode_t mode = before.st_mode & 01777;
        if (now.st_uid == before.st_uid && now.st_gid == before.st_gid) {
            // The old file's ACL, or none where it had none.
            if (!CopyAttributes(attributesOf, file_, Attributes::AccessAcl) ||
                (getxattr(attributesOf.c_str(), kAccessAcl, nullptr, 0) < 0 &&
                 !SetAccessAcl(file_, std::string()))) {
                return false;
            }
        } else {
            // This user, now the owner or keeping the owner, holds what they
            // could do to the old file; everybody else keeps what they had.
            unsigned own = 0;
            const struct { int test; unsigned bit; } rights[] = {{R_OK, 4}, {W_OK, 2}, {X_OK, 1}};
            for (const auto &right : rights) {
                if (faccessat(parent_, name_.c_str(), right.test, AT_EACCESS) == 0) own |= right.bit;
            }
            if (!PassOnRights(file_, attributesOf, before, now, own, mode)) {
                return false;
            }
        }
        if (!SetMode(mode, now.st_uid == self, true) ||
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

bool Replacement::PutNew()
{
    // A new file goes only where the name is still free: a file that took
    // it while this one was written (another program's save) stays. Where
    // the file system cannot rename so, a link does it, and the name in the
    // private folder goes with the folder.
    if (renameat2(private_, stagedName_.c_str(), parent_, name_.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    return (errno == EINVAL || errno == ENOSYS) &&
           linkat(private_, stagedName_.c_str(), parent_, name_.c_str(), 0) == 0;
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
        !(replaces_ ? renameat(private_, stagedName_.c_str(), parent_, name_.c_str()) == 0
                    : PutNew())) {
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
