// Every writer of the program against the destinations a save must treat
// with care: a write-protected file, a folder, another user's file in a
// sticky folder, a writable file in a read-only folder and another user's
// link, to the file or to a folder on the path, in a sticky folder that
// everybody may write (refused, all six, as a file the writer cannot open,
// and left as they were), symbolic links of the user's own, also to names
// that do not end with the writer's extension or to a folder, a colleague's
// folder link in a group's folder, and a file of mode 0600 (replaced,
// keeping the links and the mode). No temporary file may stay behind. Then
// what another member of a shared folder's group may do while a save is
// written, what root keeps of another user's file, who may read and write a
// file whose owner or group the saving user cannot keep, new files in a
// set-group-ID folder and one whose name is taken while it is written, the
// longest name a folder takes in a long path, ACLs and attributes, and a
// system without /proc.
//
// File modes mean nothing to root, so each save runs in a child process that
// has given up root for an unprivileged user. The images the writers take are
// made before the child starts, so the child uses the image-object library
// the test loaded.
#include "ecw_fixture.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <new>
#include <set>

#include "ImageIO.h"
#include "Kalmio.h"
#include "replace.h"
#include "WorkSpace.h"
#include "userint.h"

namespace {

namespace fs = std::filesystem;

// What a writer is given: one 8 x 4 grey image, and the same pixels as a
// frame with a grey colour table.
struct Source {
    IPIImageRef image = 0;
    std::vector<unsigned char> frame;
    int table[256];
};

struct Writer {
    const char *name;
    const char *extension;
    int (*save)(Source &, const std::string &path);
    int notOpened;            // the writer's answer for a file it cannot open or create
    const char *message;      // its popup then, "" for none
    bool errorLine;           // it prints "can't open <path>" to the standard error stream
    bool workspace = false;   // it saves what the current workspace holds
    bool byName = false;      // its writer opens the file by name, through /proc
};

void PrintTo(const Writer &w, std::ostream *os) { *os << w.name; }

const int kDims[2] = {8, 4};

const Writer kWriters[] = {
    {"IcsArray", ".ics",
     [](Source &s, const std::string &path) {
         return TWN_writeDaaToICSFile(path.c_str(), s.frame.data(), 32, VAL_UNSIGNED_CHAR, 2,
                                      kDims, 0);
     },
     -12, "Error|TWN_writeDaaToICSFile\nThere was an error opening the ICS file.", false, false,
     true},
    {"IcsStack", ".ics",
     [](Source &s, const std::string &path) {
         int dims[2] = {8, 4};
         return TWN_saveImageStackToICSFile(path.c_str(), &s.image, 2, dims, 0);
     },
     -12, "Error|TWN_saveImageStackToICSFile\nThere was an error opening the ICS file.", false,
     false, true},
    {"AviStack", ".avi",
     [](Source &s, const std::string &path) {
         return TWN_saveImageStackToAVIFile(path.c_str(), &s.image, 1);
     },
     -3, "Error|Error -3 creating AVI file.", false, false, true},
    {"AviFrames", ".avi",
     [](Source &s, const std::string &path) {
         return TWN_SaveImageDataWithColourTableToAVIFile(path.c_str(), s.frame.data(), s.table,
                                                          256, 8, 4, 1, 8, 15);
     },
     -3, "Error|Error -3 creating AVI file.", false, false, true},
    {"JpegImage", ".jpg",
     [](Source &s, const std::string &path) {
         return TWN_saveImageToJPEGFile(s.image, path.c_str(), 90);
     },
     1, "", true, false, true},
    {"JpegFrame", ".jpg",
     [](Source &s, const std::string &path) {
         return TWN_SaveImageDataToJPEGFile(path.c_str(), s.frame.data(), 8, 4, 8, 90);
     },
     1, "", true, false, true},
    {"BmpFrame", ".bmp",
     [](Source &s, const std::string &path) {
         return TWN_SaveImageDataWithColourTableToBitmapFile(path.c_str(), s.frame.data(), 8, 4,
                                                             8, 256, s.table);
     },
     UIE_FileError, "", false},
    // BMP, TIFF and AIPD through the image-object library, ECW through the
    // SDK: the saves by extension.
    {"Bmp", ".bmp",
     [](Source &s, const std::string &path) { return TWN_SaveImageNoPrompt(s.image, path.c_str()); },
     IPI_ERR_FILE_OPEN, "", false},
    {"Tiff", ".tif",
     [](Source &s, const std::string &path) { return TWN_SaveImageNoPrompt(s.image, path.c_str()); },
     IPI_ERR_FILE_OPEN, "", false},
    {"Aipd", ".aipd",
     [](Source &s, const std::string &path) { return TWN_SaveImageNoPrompt(s.image, path.c_str()); },
     IPI_ERR_FILE_OPEN, "", false},
    {"Ecw", ".ecw",
     [](Source &s, const std::string &path) { return TWN_SaveImageNoPrompt(s.image, path.c_str()); },
     1, "", false, false, true},
    {"Scales", ".txt", [](Source &, const std::string &path) { return saveScales(path.c_str()); },
     -1, "Error|File access error. Sorry.", false, true},
};

enum class Place {
    WriteProtected, Folder, StickyOthers, ReadOnlyFolder, Link, Private, StickyOthersLink,
    StickyOwnLink, StickyOthersFolderLink, StickyOwnFolderLink, GroupOthersFolderLink
};

struct Destination {
    const char *name;
    Place place;
    bool refused;
    // For links: the name of the file the link leads to ("*" stands for the
    // writer's extension).
    const char *target = "";
};

const Destination kDestinations[] = {
    {"write-protected file", Place::WriteProtected, true},
    {"folder", Place::Folder, true},
    {"another user's file in a sticky folder", Place::StickyOthers, true},
    {"writable file in a read-only folder", Place::ReadOnlyFolder, true},
    {"symbolic link", Place::Link, false, "target*"},
    // libics appends ".ics" to a name without it, and makes ".ids" ".ics".
    {"link to a name without extension", Place::Link, false, "run-42"},
    {"link to a name with a further extension", Place::Link, false, "run-42*.bak"},
    {"link to an ICS data file's name", Place::Link, false, "run-42.ids"},
    {"file of mode 0600", Place::Private, false},
    // A /tmp: the kernel follows a link there for its owner and the
    // folder's only.
    {"another user's link in a shared sticky folder", Place::StickyOthersLink, true, "victim*"},
    {"own link in a shared sticky folder", Place::StickyOwnLink, false, "target*"},
    // The same for a folder on the path: dir -> images, saved to dir/dest.
    {"another user's folder link in a shared sticky folder", Place::StickyOthersFolderLink, true},
    {"own folder link in a shared sticky folder", Place::StickyOwnFolderLink, false},
    // A colleague's link in a folder of the lab's group, not sticky.
    {"another user's folder link in a group folder", Place::GroupOthersFolderLink, false},
};

// A destination's target name with the writer's extension put in for "*".
std::string TargetName(const Destination &d, const std::string &extension)
{
    std::string name = d.target;
    const size_t star = name.find('*');
    return star == std::string::npos ? name : name.replace(star, 1, extension);
}

bool IsLink(Place place)
{
    return place == Place::Link || place == Place::StickyOthersLink ||
           place == Place::StickyOwnLink;
}

bool IsFolderLink(Place place)
{
    return place == Place::StickyOthersFolderLink || place == Place::StickyOwnFolderLink ||
           place == Place::GroupOthersFolderLink;
}

bool IsOthers(Place place)
{
    return place == Place::StickyOthers || place == Place::StickyOthersLink ||
           place == Place::StickyOthersFolderLink || place == Place::GroupOthersFolderLink;
}

const char kOld[] = "old contents\n";

struct User {
    uid_t uid;
    gid_t gid;
    bool drop;   // the test runs as root and the child must give it up
    gid_t shared = 0;   // a further group of the user (0: none)
};

// A group that no one else belongs to, shared by the user saving and the
// other user who may write in the same folder.
const gid_t kLabGroup = 4242;
const uid_t kOtherUser = 65533;

// Gives up root for user (and its further group, if any).
bool Become(const User &user)
{
    const gid_t groups[1] = {user.shared};
    return !user.drop || (setgroups(user.shared ? 1 : 0, groups) == 0 && setgid(user.gid) == 0 &&
                          setuid(user.uid) == 0);
}

// What the temporary file was when a save was about to write it, and what
// another member of the folder's group managed to do to it then. Shared
// between the processes through an anonymous mapping.
struct Race {
    int swaps;         // times the other user is to swap a private folder just
                       // made for one of theirs, before it is opened
    int swapped;       // times they did
    int actOnFile;     // the other user acts once the file is made
    int hooked;        // times a save reached the point
    mode_t mode;
    uid_t uid;
    gid_t gid;
    off_t size;
    int readOpened;    // the other user opened the file for reading
    int movedAside;    // the other user moved the private folder aside and put
                       // theirs in its place, holding a link to the victim
};

Race *race = nullptr;
// The save's process runs with an empty /proc (in a mount namespace of its
// own).
bool withoutProc = false;
// The save's process runs with this umask (-1: the test's).
int childUmask = -1;
// Installed in the save's process when no other user acts (nullptr: none).
void (*childHook)(const char *, const char *, int) = nullptr;
int toOther = -1, fromOther = -1;
std::string victim, savedName;

// Called by the saving process once the private folder is made (descriptor
// -1) and between making the temporary file and writing it: notes the file
// and lets the other user act.
void BeforeWriting(const char *folder, const char *privateFolder, int descriptor)
{
    if (descriptor >= 0) {
        struct stat st {};
        fstat(descriptor, &st);
        ++race->hooked;
        race->mode = st.st_mode & 07777;
        race->uid = st.st_uid;
        race->gid = st.st_gid;
        race->size = st.st_size;
    }
    const std::string request =
        std::string(descriptor >= 0 ? "W" : "F") + folder + '\0' + privateFolder + '\0';
    char done;
    if (write(toOther, request.data(), request.size()) != ssize_t(request.size()) ||
        read(fromOther, &done, 1) != 1) {
        race->hooked = -1000;
    }
}

// Moves a private folder aside and puts one of the other user's, with a link
// to the victim, in its place.
bool SwapFolder(const std::string &inside)
{
    return rename(inside.c_str(), (inside + "-aside").c_str()) == 0 &&
           mkdir(inside.c_str(), 0777) == 0 && chmod(inside.c_str(), 0777) == 0 &&
           symlink(victim.c_str(), (inside + "/" + savedName).c_str()) == 0;
}

// The other user: swaps as many private folders as asked for as soon as
// they are made; for each file made, tries to read it, then swaps its
// folder.
[[noreturn]] void OtherUser(int requests, int answers)
{
    char buffer[8192];
    ssize_t n;
    while ((n = read(requests, buffer, sizeof buffer)) > 0) {
        const bool made = buffer[0] == 'W';
        const std::string folder(buffer + 1);
        const std::string inside = folder + "/" + std::string(buffer + 1 + folder.size() + 1);
        if (!made && race->swapped < race->swaps && SwapFolder(inside)) {
            ++race->swapped;
        }
        if (made && race->actOnFile) {
            const int fd = open((inside + "/" + savedName).c_str(), O_RDONLY | O_NOFOLLOW);
            if (fd >= 0) {
                race->readOpened = 1;
                close(fd);
            }
            if (SwapFolder(inside)) race->movedAside = 1;
        }
        if (write(answers, "x", 1) != 1) break;
    }
    _exit(0);
}

// Installs a hook in the program and in the image-object library, which
// has its own copy of the replacing code.
void InstallHook(void (*function)(const char *, const char *, int))
{
    kalmio_replacing_hook = function;
    void *library = dlopen(KALMIO_VISION_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
    if (void *hook = library ? dlsym(library, "kalmio_replacing_hook") : nullptr) {
        *static_cast<decltype(&kalmio_replacing_hook)>(hook) = function;
    }
}

User Unprivileged()
{
    if (geteuid() != 0) {
        return {geteuid(), getegid(), false};
    }
    const passwd *nobody = getpwnam("nobody");
    return nobody ? User{nobody->pw_uid, nobody->pw_gid, true} : User{65534, 65534, true};
}

void WriteText(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

mode_t ModeOf(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every name below a folder, relative to it.
std::set<std::string> Tree(const fs::path &folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        names.insert(fs::relative(it->path(), folder).string());
    }
    return names;
}

// What a save did in the child: its answer, the popups it showed and what it
// wrote to the standard error stream.
struct Outcome {
    int code = INT_MIN;
    std::string messages;
    std::string errors;
};

// With other, another user (of the folder's group) acts while the save is
// written.
Outcome RunAs(const User &user, Source &source, const Writer &writer, const std::string &path,
              const User *other = nullptr)
{
    int channel[2];
    if (pipe(channel) != 0) return {};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (other) {
            int requests[2], answers[2];
            if (pipe(requests) != 0 || pipe(answers) != 0) _exit(1);
            if (fork() == 0) {
                close(channel[1]);
                close(requests[1]);
                close(answers[0]);
                if (!Become(*other)) _exit(1);
                OtherUser(requests[0], answers[1]);
            }
            close(requests[0]);
            close(answers[1]);
            toOther = requests[1];
            fromOther = answers[0];
            InstallHook(BeforeWriting);
        } else if (childHook) {
            InstallHook(childHook);
        }
        if (childUmask >= 0) umask(static_cast<mode_t>(childUmask));
        const int errors = memfd_create("stderr", 0);
        dup2(errors, STDERR_FILENO);
        if (withoutProc && (unshare(CLONE_NEWNS) != 0 ||
                            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                            mount("none", "/proc", "tmpfs", 0, nullptr) != 0)) {
            _exit(1);
        }
        const bool dropped = Become(user);
        enginetest::ClearPopupLog();
        const int code = dropped ? writer.save(source, path) : INT_MIN;
        std::fflush(stderr);
        std::string report = std::to_string(code) + '\x1f';
        for (const std::string &m : testlog::Messages()) report += m + '\x1e';
        report += '\x1f';
        char buffer[4096];
        ssize_t n;
        lseek(errors, 0, SEEK_SET);
        while ((n = read(errors, buffer, sizeof buffer)) > 0) report.append(buffer, size_t(n));
        for (size_t done = 0; done < report.size();) {
            n = write(channel[1], report.data() + done, report.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        _exit(0);
    }
    close(channel[1]);
    std::string report;
    char buffer[4096];
    ssize_t n;
    while ((n = read(channel[0], buffer, sizeof buffer)) > 0) report.append(buffer, size_t(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Outcome out;
    const size_t first = report.find('\x1f');
    const size_t second = report.find('\x1f', first + 1);
    if (child < 0 || first == std::string::npos || second == std::string::npos) return out;
    out.code = std::stoi(report.substr(0, first));
    out.messages = report.substr(first + 1, second - first - 1);
    out.errors = report.substr(second + 1);
    return out;
}

// What new files are compared with.
const Writer kPlainOpen{"plain", "", [](Source &, const std::string &path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    return fd >= 0 && close(fd) == 0 ? 0 : -1;
}, -1, "", false};

// What user may do to the file at path: "rw", "r-", "-w" or "--" ("?" when
// the test cannot tell).
std::string AccessOf(const User &user, const std::string &path)
{
    const pid_t child = fork();
    if (child == 0) {
        if (!Become(user)) _exit(100);
        _exit((faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0 ? 1 : 0) |
              (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 2 : 0));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) > 3) {
        return "?";
    }
    return std::string(WEXITSTATUS(status) & 1 ? "r" : "-") + (WEXITSTATUS(status) & 2 ? "w" : "-");
}

class DestinationTest : public EcwTest, public ::testing::WithParamInterface<Writer> {
protected:
    void TearDown() override
    {
        if (GetParam().workspace) CloseAllWorkSpaces();
        if (race) munmap(race, sizeof(Race));
        race = nullptr;
        EcwTest::TearDown();
    }

    // The saving user of the lab tests, a member of the lab group, and the
    // race record shared with the other member's process (nullptr when it
    // cannot be mapped).
    static User LabMember()
    {
        User user = Unprivileged();
        user.shared = kLabGroup;
        return user;
    }
    static Race *ShareRace()
    {
        void *shared = mmap(nullptr, sizeof(Race), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return race = shared == MAP_FAILED ? nullptr : new (shared) Race{};
    }

    // What the writer saves (and the workspace for the scales file).
    bool Prepare(Source &source)
    {
        if (GetParam().workspace && InitializeApplication() != 0) return false;
        source.frame.resize(32);
        for (size_t i = 0; i < source.frame.size(); ++i) source.frame[i] = uint8_t(i * 7);
        for (int i = 0; i < 256; ++i) source.table[i] = i * 0x010101;
        std::vector<float> values(source.frame.begin(), source.frame.end());
        source.image = Keep(ecwtest::MakeImage(IPI_PIXEL_U8, 8, 4, values));
        // The children reach the test's folder as other users.
        chmod(folder_.c_str(), 0755);
        return source.image != 0;
    }

    // Checks that a save wrote the file at path: a regular file with new
    // contents.
    static void ExpectSaved(const Outcome &out, const std::string &path)
    {
        EXPECT_EQ(out.code, 0);
        EXPECT_EQ(out.messages, "");
        EXPECT_EQ(out.errors, "");
        struct stat st {};
        EXPECT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        const std::string written = ReadBytes(path);
        EXPECT_NE(written, kOld);
        EXPECT_FALSE(written.empty());
    }

    // Checks that nothing of user's but the saved file is left in folder.
    static void ExpectNothingOfTheirs(const fs::path &folder, const std::string &saved,
                                      const User &user)
    {
        for (const auto &entry : fs::recursive_directory_iterator(folder)) {
            struct stat st {};
            ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
            EXPECT_TRUE(entry.path() == saved || st.st_uid != user.uid)
                << entry.path() << " stayed behind";
        }
    }

    // Builds the destination in a folder of its own (as root when the test
    // runs as root); gives the path the writer is handed.
    std::string Build(const Destination &d, const User &user, const fs::path &folder)
    {
        const std::string ext = GetParam().extension;
        const std::string dest = (folder / ("dest" + ext)).string();
        const auto own = [&](const fs::path &p) { EXPECT_EQ(lchown(p.c_str(), user.uid, user.gid), 0) << p; };
        fs::create_directory(folder);
        chmod(folder.c_str(), 0755);
        own(folder);
        switch (d.place) {
        case Place::WriteProtected:
            WriteText(dest, kOld);
            own(dest);
            chmod(dest.c_str(), 0444);
            break;
        case Place::Folder:
            fs::create_directory(dest);
            own(dest);
            break;
        case Place::StickyOthers:
            // A shared folder like /tmp, and a file of root's that anybody
            // may write but only root may replace.
            EXPECT_EQ(chown(folder.c_str(), 0, 0), 0);
            chmod(folder.c_str(), 01777);
            WriteText(dest, kOld);
            chmod(dest.c_str(), 0666);
            break;
        case Place::ReadOnlyFolder:
            WriteText(dest, kOld);
            own(dest);
            chmod(dest.c_str(), 0644);
            chmod(folder.c_str(), 0555);
            break;
        case Place::Link: {
            fs::create_directory(folder / "sub");
            own(folder / "sub");
            const std::string target = (folder / "sub" / TargetName(d, ext)).string();
            WriteText(target, kOld);
            own(target);
            chmod(target.c_str(), 0640);
            EXPECT_EQ(symlink(("sub/" + TargetName(d, ext)).c_str(), dest.c_str()), 0);
            own(dest);
            break;
        }
        case Place::StickyOthersLink:
        case Place::StickyOwnLink: {
            // The file the link leads to is the saving user's own.
            EXPECT_EQ(chown(folder.c_str(), 0, 0), 0);
            chmod(folder.c_str(), 01777);
            const std::string target = (folder / TargetName(d, ext)).string();
            WriteText(target, kOld);
            own(target);
            chmod(target.c_str(), 0640);
            EXPECT_EQ(symlink(TargetName(d, ext).c_str(), dest.c_str()), 0);
            if (d.place == Place::StickyOwnLink) {
                own(dest);
            } else {
                EXPECT_EQ(lchown(dest.c_str(), kOtherUser, kOtherUser), 0);
            }
            break;
        }
        case Place::StickyOthersFolderLink:
        case Place::StickyOwnFolderLink:
        case Place::GroupOthersFolderLink: {
            // The folder the link leads to, and the file in it, are the
            // saving user's own.
            const bool sticky = d.place != Place::GroupOthersFolderLink;
            EXPECT_EQ(chown(folder.c_str(), 0, sticky ? 0 : kLabGroup), 0);
            chmod(folder.c_str(), sticky ? 01777 : 0775);
            fs::create_directory(folder / "images");
            own(folder / "images");
            const std::string file = (folder / "images" / ("dest" + ext)).string();
            WriteText(file, kOld);
            own(file);
            chmod(file.c_str(), 0640);
            EXPECT_EQ(symlink("images", (folder / "dir").c_str()), 0);
            if (d.place == Place::StickyOwnFolderLink) {
                own(folder / "dir");
            } else {
                EXPECT_EQ(lchown((folder / "dir").c_str(), kOtherUser, kOtherUser), 0);
            }
            return (folder / "dir" / ("dest" + ext)).string();
        }
        case Place::Private:
            WriteText(dest, kOld);
            own(dest);
            chmod(dest.c_str(), 0600);
            break;
        }
        return dest;
    }
};

TEST_P(DestinationTest, RefusesWhatCannotBeOpenedAndKeepsModesAndLinks)
{
    const Writer &w = GetParam();
    const User user = Unprivileged();
    const bool root = geteuid() == 0;
    Source source;
    ASSERT_TRUE(Prepare(source));

    for (const Destination &d : kDestinations) {
        SCOPED_TRACE(d.name);
        const bool link = IsLink(d.place);
        if (IsOthers(d.place) && !root) {
            std::printf("[  SKIPPED ] %s: another user's file needs a test run as root\n", d.name);
            continue;
        }
        const fs::path folder = folder_ / ("case" + std::to_string(&d - kDestinations));
        const std::string dest = Build(d, user, folder);
        const std::set<std::string> before = Tree(folder);
        const std::string target = TargetName(d, w.extension);
        const std::string file =
            IsFolderLink(d.place) ? (folder / "images" / fs::path(dest).filename()).string()
            : !link               ? dest
            : d.place == Place::Link ? (folder / "sub" / target).string()
                                     : (folder / target).string();
        const mode_t mode = ModeOf(file);

        const Outcome out = RunAs(user, source, w, dest);

        EXPECT_EQ(Tree(folder), before) << "a file was left behind or taken away";
        if (d.refused) {
            EXPECT_EQ(out.code, w.notOpened);
            EXPECT_EQ(out.messages, *w.message ? w.message + std::string("\x1e") : "");
            EXPECT_EQ(out.errors, w.errorLine ? "can't open " + dest + "\n" : "");
            if (d.place == Place::Folder) {
                EXPECT_TRUE(fs::is_directory(dest));
            } else {
                EXPECT_EQ(ReadBytes(file), kOld);
            }
            EXPECT_EQ(fs::is_symlink(dest), link);
            EXPECT_EQ(fs::is_symlink(folder / "dir"), IsFolderLink(d.place));
        } else {
            EXPECT_EQ(out.code, 0);
            EXPECT_EQ(out.messages, "");
            EXPECT_EQ(out.errors, "");
            const std::string written = ReadBytes(file);
            EXPECT_NE(written, kOld);
            EXPECT_FALSE(written.empty());
            EXPECT_EQ(fs::is_symlink(dest), link);
            EXPECT_EQ(fs::is_symlink(folder / "dir"), IsFolderLink(d.place));
            if (std::string(w.extension) == ".ics") {
                // The header and the data, in the file the link leads to.
                EXPECT_EQ(written.rfind("\t\nics_version\t2.0\n", 0), 0u);
                EXPECT_NE(written.find("filename\t" + fs::path(file).stem().string()),
                          std::string::npos);
            }
        }
        EXPECT_EQ(ModeOf(file), mode);
    }
}

// A folder a lab's group shares, without the sticky bit: another member of
// the group may rename and create names in it while a save is written. The
// save must still write only its own file, where it was asked to, and keep
// its data from them.
TEST_P(DestinationTest, AnotherGroupMemberNeitherRedirectsNorReadsTheSave)
{
    if (geteuid() != 0) GTEST_SKIP() << "other users need a test run as root";
    Source source;
    ASSERT_TRUE(Prepare(source));
    const User user = LabMember();
    const User other{kOtherUser, kLabGroup, true};
    ASSERT_NE(ShareRace(), nullptr);

    // A file of the saving user's own that nobody else may read or write.
    const fs::path secrets = folder_ / "secrets";
    fs::create_directory(secrets);
    victim = (secrets / "private.txt").string();
    WriteText(victim, "secret\n");
    ASSERT_EQ(chown(victim.c_str(), user.uid, user.gid), 0);
    chmod(victim.c_str(), 0600);

    // A file of root's that the group may write; in the second its owner
    // has fewer rights than the group, which the saving user, as the new
    // file's owner, must still be able to write by name, and again in a
    // second save.
    for (const mode_t mode : {mode_t(0660), mode_t(0460)}) {
        SCOPED_TRACE(mode);
        *race = Race{};
        race->actOnFile = 1;
        const fs::path lab = folder_ / ("lab" + std::to_string(mode));
        fs::create_directory(lab);
        ASSERT_EQ(chown(lab.c_str(), 0, kLabGroup), 0);
        chmod(lab.c_str(), 0775);
        savedName = std::string("dest") + GetParam().extension;
        const std::string dest = (lab / savedName).string();
        WriteText(dest, kOld);
        ASSERT_EQ(chown(dest.c_str(), 0, kLabGroup), 0);
        chmod(dest.c_str(), mode);

        const Outcome out = RunAs(user, source, GetParam(), dest, &other);

        EXPECT_EQ(race->hooked, 1);
        EXPECT_EQ(race->movedAside, 1) << "the other user could not even try";
        EXPECT_EQ(race->readOpened, 0) << "the other user read the file while it was written";
        EXPECT_EQ(ReadBytes(victim), "secret\n");
        EXPECT_EQ(ModeOf(victim), 0600u);
        ExpectSaved(out, dest);
        ExpectNothingOfTheirs(lab, dest, user);
        // Before a byte was written the file had its final mode and the
        // group of the file it replaces (its owner is the saving user: only
        // root could keep root's).
        EXPECT_EQ(race->size, 0);
        EXPECT_EQ(race->mode, mode | 0600);
        EXPECT_EQ(race->uid, user.uid);
        EXPECT_EQ(race->gid, kLabGroup);
        // The saving user, now the owner, holds what the group held.
        const mode_t after = mode | (mode & 060) << 3;
        struct stat st {};
        ASSERT_EQ(stat(dest.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, after);
        EXPECT_EQ(st.st_gid, kLabGroup);

        WriteText(dest, kOld);
        ExpectSaved(RunAs(user, source, GetParam(), dest), dest);
        ASSERT_EQ(stat(dest.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, after);
        EXPECT_EQ(st.st_gid, kLabGroup);
    }
}

// Another member of the group swaps the private folder for one of theirs as
// soon as it is made, three times: the save tries again under new names and
// writes its file, and nothing of the saving user's stays in the folder. (A
// file that replaces another is always written in a private folder.)
TEST_P(DestinationTest, PrivateFolderSwappedBeforeItIsOpenedIsMadeAgain)
{
    if (geteuid() != 0) GTEST_SKIP() << "other users need a test run as root";
    Source source;
    ASSERT_TRUE(Prepare(source));
    const User user = LabMember();
    const User other{kOtherUser, kLabGroup, true};
    ASSERT_NE(ShareRace(), nullptr);
    race->swaps = 3;
    victim = Path("private.txt");
    WriteText(victim, "secret\n");
    ASSERT_EQ(chown(victim.c_str(), user.uid, user.gid), 0);
    const fs::path lab = folder_ / "lab";
    fs::create_directory(lab);
    ASSERT_EQ(chown(lab.c_str(), 0, kLabGroup), 0);
    chmod(lab.c_str(), 0775);
    savedName = std::string("dest") + GetParam().extension;
    const std::string dest = (lab / savedName).string();
    WriteText(dest, kOld);
    ASSERT_EQ(chown(dest.c_str(), user.uid, kLabGroup), 0);

    ExpectSaved(RunAs(user, source, GetParam(), dest, &other), dest);

    EXPECT_EQ(race->swapped, 3);
    EXPECT_EQ(ReadBytes(victim), "secret\n");
    ExpectNothingOfTheirs(lab, dest, user);
}

// Root saving over another user's file leaves it theirs; set-ID bits are not
// passed on to the new file.
TEST_P(DestinationTest, RootKeepsOwnerAndGroupAndDropsSetIdBits)
{
    if (geteuid() != 0) GTEST_SKIP() << "another user's file needs a test run as root";
    Source source;
    ASSERT_TRUE(Prepare(source));
    const std::string dest = Path(std::string("theirs") + GetParam().extension);
    WriteText(dest, kOld);
    ASSERT_EQ(chown(dest.c_str(), kOtherUser, kLabGroup), 0);
    ASSERT_EQ(chmod(dest.c_str(), 06775), 0);

    ExpectSaved(RunAs(User{0, 0, false}, source, GetParam(), dest), dest);

    struct stat st {};
    ASSERT_EQ(stat(dest.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOtherUser);
    EXPECT_EQ(st.st_gid, kLabGroup);
    EXPECT_EQ(st.st_mode & 07777, 0775u);
}

// The longest name a folder takes, at the end of a path longer than any
// fixed buffer of the writers, is saved, and nothing else stays there.
TEST_P(DestinationTest, LongestNameInALongPathIsSaved)
{
    Source source;
    ASSERT_TRUE(Prepare(source));
    const fs::path deep = folder_ / std::string(200, 'a') / std::string(200, 'b');
    fs::create_directories(deep);
    const std::string ext = GetParam().extension;
    const std::string name = std::string(NAME_MAX - ext.size(), 'n') + ext;
    const std::string dest = (deep / name).string();
    ASSERT_GT(dest.size(), 600u);

    ExpectSaved(RunAs(User{geteuid(), getegid(), false}, source, GetParam(), dest), dest);
    EXPECT_EQ(Tree(deep), std::set<std::string>{name});
}

// Without /proc, the writers that open their file by name cannot reach it
// and say so; the others write through descriptors.
TEST_P(DestinationTest, WithoutProcNameWritersCannotOpenTheFile)
{
    if (geteuid() != 0) GTEST_SKIP() << "hiding /proc needs a test run as root";
    const Writer &w = GetParam();
    Source source;
    ASSERT_TRUE(Prepare(source));
    const std::string dest = Path(std::string("dest") + w.extension);
    WriteText(dest, kOld);
    withoutProc = true;
    const Outcome out = RunAs(User{0, 0, false}, source, w, dest);
    withoutProc = false;
    if (w.byName) {
        EXPECT_EQ(out.code, w.notOpened);
        EXPECT_EQ(out.messages, *w.message ? w.message + std::string("\x1e") : "");
        EXPECT_EQ(out.errors, w.errorLine ? "can't open " + dest + "\n" : "");
        EXPECT_EQ(ReadBytes(dest), kOld);
        EXPECT_EQ(Tree(folder_), std::set<std::string>{fs::path(dest).filename().string()});
    } else {
        ExpectSaved(out, dest);
    }
}

// POSIX ACLs as the kernel stores them in system.posix_acl_* attributes.
struct AclEntry {
    uint16_t tag;
    uint16_t perm;
    uint32_t id;
};
enum : uint16_t { kUserObj = 1, kUser = 2, kGroupObj = 4, kGroup = 8, kMask = 0x10, kOther = 0x20 };
constexpr uint32_t kNoId = 0xFFFFFFFFu;

std::string Acl(std::initializer_list<AclEntry> entries)
{
    std::string bytes(4, '\0');
    bytes[0] = 2;   // version
    for (const AclEntry &e : entries) bytes.append(reinterpret_cast<const char *>(&e), sizeof e);
    return bytes;
}

std::string Attribute(const std::string &path, const char *name)
{
    char value[1024];
    const ssize_t n = lgetxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string() : std::string(value, size_t(n));
}

// A new file in a folder with a default ACL gets what a plain open(O_CREAT,
// 0666) gives there, also when the default ACL denies its owner searching
// folders; a replaced file keeps its access ACL and its user attributes.
TEST_P(DestinationTest, NewFilesGetThePlainAclAndReplacedOnesKeepTheirs)
{
    if (geteuid() != 0) GTEST_SKIP() << "another user's entries need a test run as root";
    const Writer &w = GetParam();
    const User user = Unprivileged();
    Source source;
    ASSERT_TRUE(Prepare(source));
    const fs::path shared = folder_ / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(chown(shared.c_str(), user.uid, user.gid), 0);
    const std::string defaults = Acl({{kUserObj, 6, kNoId}, {kUser, 6, kOtherUser},
                                      {kGroupObj, 4, kNoId}, {kMask, 6, kNoId}, {kOther, 4, kNoId}});
    if (setxattr(shared.c_str(), "system.posix_acl_default", defaults.data(), defaults.size(), 0) != 0) {
        GTEST_SKIP() << "the test folder's file system holds no ACLs";
    }
    const std::string plain = (shared / "plain").string();
    ASSERT_EQ(RunAs(user, source, kPlainOpen, plain).code, 0);

    const std::string dest = (shared / (std::string("new") + w.extension)).string();
    ExpectSaved(RunAs(user, source, w, dest), dest);
    EXPECT_EQ(ModeOf(dest), ModeOf(plain));
    EXPECT_EQ(Attribute(dest, "system.posix_acl_access"), Attribute(plain, "system.posix_acl_access"));
    EXPECT_FALSE(Attribute(dest, "system.posix_acl_access").empty());
    EXPECT_EQ(Tree(shared), (std::set<std::string>{"plain", fs::path(dest).filename().string()}));

    // A file without an ACL, replaced there, takes no entries from the
    // folder's default ACL.
    const std::string bare = (shared / (std::string("bare") + w.extension)).string();
    WriteText(bare, kOld);
    ASSERT_EQ(removexattr(bare.c_str(), "system.posix_acl_access"), 0);
    ASSERT_EQ(chown(bare.c_str(), user.uid, user.gid), 0);
    ASSERT_EQ(chmod(bare.c_str(), 0640), 0);
    ExpectSaved(RunAs(user, source, w, bare), bare);
    EXPECT_EQ(Attribute(bare, "system.posix_acl_access"), "");
    EXPECT_EQ(ModeOf(bare), 0640u);

    // A colleague's entry and a note on the file replaced.
    const fs::path own = folder_ / "own";
    fs::create_directory(own);
    ASSERT_EQ(chown(own.c_str(), user.uid, user.gid), 0);
    const std::string old = (own / (std::string("old") + w.extension)).string();
    WriteText(old, kOld);
    ASSERT_EQ(chown(old.c_str(), user.uid, user.gid), 0);
    const std::string access = Acl({{kUserObj, 6, kNoId}, {kUser, 6, kOtherUser},
                                    {kGroupObj, 4, kNoId}, {kMask, 6, kNoId}, {kOther, 0, kNoId}});
    ASSERT_EQ(setxattr(old.c_str(), "system.posix_acl_access", access.data(), access.size(), 0), 0);
    if (setxattr(old.c_str(), "user.origin", "scope 3", 7, 0) != 0) {
        GTEST_SKIP() << "the test folder's file system holds no user attributes";
    }
    const mode_t mode = ModeOf(old);

    ExpectSaved(RunAs(user, source, w, old), old);
    EXPECT_EQ(Attribute(old, "system.posix_acl_access"), access);
    EXPECT_EQ(Attribute(old, "user.origin"), "scope 3");
    EXPECT_EQ(ModeOf(old), mode);
}

// Files whose owner, or group, the saving user cannot keep: the old owner
// and everybody else may still read and write exactly what they could (on a
// file system without ACLs, nothing more than they could), and the saving
// user may still write. Y saves; X owns the file; G is the lab's group.
const gid_t kOtherGroup = kOtherUser;   // X's own group

struct OwnerChange {
    const char *name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string acl;     // the file's access ACL ("": none)
    bool saverInGroup;   // Y is a member of G
};

TEST_P(DestinationTest, EverybodyButTheSaverKeepsTheirAccessWhenOwnerOrGroupChange)
{
    if (geteuid() != 0) GTEST_SKIP() << "other users need a test run as root";
    const std::string kNoAcl;
    const User plain = Unprivileged();
    const OwnerChange changes[] = {
        {"X:G 0640 with u:Y:rw, Y not in G", kOtherUser, kLabGroup, 0640,
         Acl({{kUserObj, 6, kNoId}, {kUser, 6, plain.uid}, {kGroupObj, 4, kNoId},
              {kMask, 6, kNoId}, {kOther, 0, kNoId}}),
         false},
        {"root:G 0046, Y not in G", 0, kLabGroup, 0046, kNoAcl, false},
        {"X:G 0660, Y in G", kOtherUser, kLabGroup, 0660, kNoAcl, true},
        {"X:X 0600 with g:G:rw, Y in G", kOtherUser, kOtherGroup, 0600,
         Acl({{kUserObj, 6, kNoId}, {kGroupObj, 0, kNoId}, {kGroup, 6, kLabGroup},
              {kMask, 6, kNoId}, {kOther, 0, kNoId}}),
         true},
        {"Y:G 0640, Y not in G", plain.uid, kLabGroup, 0640, kNoAcl, false},
    };
    // Those who may gain or lose: the old owner, members of the old group,
    // of the saving user's group and of X's, and anybody else.
    const struct {
        const char *name;
        User user;
    } others[] = {
        {"X", {kOtherUser, kOtherGroup, true}},
        {"member of G", {65532, 65532, true, kLabGroup}},
        {"member of Y's group", {65531, plain.gid, true}},
        {"member of X's group", {65529, kOtherGroup, true}},
        {"anybody", {65530, 65530, true}},
    };
    Source source;
    ASSERT_TRUE(Prepare(source));
    const std::string probe = Path("probe");
    WriteText(probe, kOld);
    const bool acls = setxattr(probe.c_str(), "system.posix_acl_access", changes[0].acl.data(),
                               changes[0].acl.size(), 0) == 0;

    for (const OwnerChange &c : changes) {
        SCOPED_TRACE(c.name);
        if (!c.acl.empty() && !acls) continue;
        User saver = plain;
        if (c.saverInGroup) saver.shared = kLabGroup;
        const fs::path folder = folder_ / ("change" + std::to_string(&c - changes));
        fs::create_directory(folder);
        ASSERT_EQ(chown(folder.c_str(), saver.uid, saver.gid), 0);
        chmod(folder.c_str(), 0755);
        const std::string dest = (folder / (std::string("dest") + GetParam().extension)).string();
        WriteText(dest, kOld);
        ASSERT_EQ(chown(dest.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(dest.c_str(), c.mode), 0);
        if (!c.acl.empty()) {
            ASSERT_EQ(setxattr(dest.c_str(), "system.posix_acl_access", c.acl.data(), c.acl.size(), 0), 0);
        }
        std::vector<std::string> before;
        for (const auto &o : others) {
            before.push_back(AccessOf(o.user, dest));
            ASSERT_NE(before.back(), "?") << o.name;
        }
        ASSERT_EQ(AccessOf(saver, dest).back(), 'w');

        ExpectSaved(RunAs(saver, source, GetParam(), dest), dest);

        for (size_t i = 0; i < std::size(others); ++i) {
            const std::string after = AccessOf(others[i].user, dest);
            if (acls) {
                EXPECT_EQ(after, before[i]) << others[i].name;
            } else {
                for (size_t right = 0; right < 2; ++right) {
                    EXPECT_TRUE(after[right] == '-' || after[right] == before[i][right])
                        << others[i].name << " gained " << after << " from " << before[i];
                }
            }
        }
        EXPECT_EQ(AccessOf(saver, dest).back(), 'w') << "the saving user";
        EXPECT_EQ(Tree(folder), std::set<std::string>{fs::path(dest).filename().string()});
    }
}

// A new file in a folder with the set-group-ID bit, of a group the saving
// user is not in, gets that group and the mode a plain open gives it there,
// also under umasks that take its owner's rights away.
TEST_P(DestinationTest, NewFileInASetGroupIdFolderGetsWhatAPlainOpenGives)
{
    if (geteuid() != 0) GTEST_SKIP() << "another group's folder needs a test run as root";
    const User user = Unprivileged();
    Source source;
    ASSERT_TRUE(Prepare(source));
    for (const int mask : {0022, 0177, 0277}) {
        SCOPED_TRACE(mask);
        const fs::path folder = folder_ / ("setgid" + std::to_string(mask));
        fs::create_directory(folder);
        ASSERT_EQ(chown(folder.c_str(), 0, kLabGroup), 0);
        ASSERT_EQ(chmod(folder.c_str(), 02777), 0);
        const std::string plain = (folder / "plain").string();
        const std::string dest = (folder / (std::string("new") + GetParam().extension)).string();
        childUmask = mask;
        ASSERT_EQ(RunAs(user, source, kPlainOpen, plain).code, 0);
        const Outcome out = RunAs(user, source, GetParam(), dest);
        childUmask = -1;

        ExpectSaved(out, dest);
        struct stat st {};
        ASSERT_EQ(stat(dest.c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, kLabGroup);
        EXPECT_EQ(ModeOf(dest), ModeOf(plain));
        EXPECT_EQ(Tree(folder), (std::set<std::string>{"plain", fs::path(dest).filename().string()}));
    }
}

// A file that takes a new file's name while the save writes it (another
// program's save) stays as it is, and the save fails.
std::string takenPath;

TEST_P(DestinationTest, NewFileLeavesAFileThatTookItsNameMeanwhile)
{
    Source source;
    ASSERT_TRUE(Prepare(source));
    const std::string dest = Path(std::string("new") + GetParam().extension);
    takenPath = dest;
    childHook = [](const char *, const char *, int descriptor) {
        if (descriptor >= 0) WriteText(takenPath, "taken\n");
    };
    const Outcome out = RunAs(User{geteuid(), getegid(), false}, source, GetParam(), dest);
    childHook = nullptr;

    EXPECT_NE(out.code, 0);
    EXPECT_NE(out.code, INT_MIN);
    EXPECT_EQ(ReadBytes(dest), "taken\n");
    EXPECT_EQ(Tree(folder_), std::set<std::string>{fs::path(dest).filename().string()});
}

// A writer that writes another file than the one made for it (as libics
// does with a name it appends ".ics" to) leaves that file empty: the commit
// refuses it, and the destination stays as it was.
class DestinationCommitTest : public EcwTest {};

TEST_F(DestinationCommitTest, RefusesAFileItsWriterDidNotWrite)
{
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "existing destination" : "new destination");
        const fs::path folder = folder_ / (exists ? "old" : "new");
        fs::create_directory(folder);
        const std::string dest = (folder / "run-42").string();
        if (exists) WriteText(dest, kOld);
        {
            replacing::Replacement file;
            ASSERT_TRUE(file.Begin(dest, nullptr, true));
            WriteText(file.Path() + ".ics", "written beside\n");
            EXPECT_FALSE(file.Commit());
        }
        if (exists) {
            EXPECT_EQ(ReadBytes(dest), kOld);
        }
        EXPECT_EQ(Tree(folder), exists ? std::set<std::string>{"run-42"} : std::set<std::string>{});
    }
}

// A new file written through its descriptor has no name, and no folder is
// made for it, until it is complete: a file that took its name meanwhile
// (another program's save) is left as it is and the save fails.
TEST_F(DestinationCommitTest, NewFileIsLinkedOnlyWhereTheNameIsStillFree)
{
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "name taken meanwhile" : "name free");
        const fs::path folder = folder_ / (taken ? "taken" : "free");
        fs::create_directory(folder);
        const std::string dest = (folder / "plane-1.bmp").string();
        replacing::Replacement file;
        ASSERT_TRUE(file.Begin(dest));
        ASSERT_TRUE(replacing::WriteAll(file.Descriptor(), "new\n", 4));
        EXPECT_EQ(Tree(folder), std::set<std::string>{});
        if (taken) WriteText(dest, kOld);
        EXPECT_EQ(file.Commit(), !taken);
        EXPECT_EQ(ReadBytes(dest), taken ? kOld : "new\n");
        EXPECT_EQ(Tree(folder), std::set<std::string>{"plane-1.bmp"});
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, DestinationTest, ::testing::ValuesIn(kWriters),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
