// Every writer of the program against the destinations a save must treat
// with care: a write-protected file, a folder, another user's file in a
// sticky folder, a writable file in a read-only folder (refused, all four,
// as a file the writer cannot open, and left as they were), a symbolic link
// and a file of mode 0600 (replaced, keeping the link and the mode). No
// temporary file may stay behind. Then what another member of a shared
// folder's group may do while a save is written, what root keeps of another
// user's file, and the longest name a folder takes in a long path.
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
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
};

void PrintTo(const Writer &w, std::ostream *os) { *os << w.name; }

const int kDims[2] = {8, 4};

const Writer kWriters[] = {
    {"IcsArray", ".ics",
     [](Source &s, const std::string &path) {
         return TWN_writeDaaToICSFile(path.c_str(), s.frame.data(), 32, VAL_UNSIGNED_CHAR, 2,
                                      kDims, 0);
     },
     -12, "Error|TWN_writeDaaToICSFile\nThere was an error opening the ICS file.", false},
    {"IcsStack", ".ics",
     [](Source &s, const std::string &path) {
         int dims[2] = {8, 4};
         return TWN_saveImageStackToICSFile(path.c_str(), &s.image, 2, dims, 0);
     },
     -12, "Error|TWN_saveImageStackToICSFile\nThere was an error opening the ICS file.", false},
    {"AviStack", ".avi",
     [](Source &s, const std::string &path) {
         return TWN_saveImageStackToAVIFile(path.c_str(), &s.image, 1);
     },
     -3, "Error|Error -3 creating AVI file.", false},
    {"AviFrames", ".avi",
     [](Source &s, const std::string &path) {
         return TWN_SaveImageDataWithColourTableToAVIFile(path.c_str(), s.frame.data(), s.table,
                                                          256, 8, 4, 1, 8, 15);
     },
     -3, "Error|Error -3 creating AVI file.", false},
    {"JpegImage", ".jpg",
     [](Source &s, const std::string &path) {
         return TWN_saveImageToJPEGFile(s.image, path.c_str(), 90);
     },
     1, "", true},
    {"JpegFrame", ".jpg",
     [](Source &s, const std::string &path) {
         return TWN_SaveImageDataToJPEGFile(path.c_str(), s.frame.data(), 8, 4, 8, 90);
     },
     1, "", true},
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
     1, "", false},
    {"Scales", ".txt", [](Source &, const std::string &path) { return saveScales(path.c_str()); },
     -1, "Error|File access error. Sorry.", false, true},
};

enum class Place { WriteProtected, Folder, StickyOthers, ReadOnlyFolder, Link, Private };

struct Destination {
    const char *name;
    Place place;
    bool refused;
};

const Destination kDestinations[] = {
    {"write-protected file", Place::WriteProtected, true},
    {"folder", Place::Folder, true},
    {"another user's file in a sticky folder", Place::StickyOthers, true},
    {"writable file in a read-only folder", Place::ReadOnlyFolder, true},
    {"symbolic link", Place::Link, false},
    {"file of mode 0600", Place::Private, false},
};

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
int toOther = -1, fromOther = -1;
std::string victim, savedName;

// Called by the saving process between making the temporary file and
// writing it: notes the file and lets the other user act.
void BeforeWriting(const char *folder, const char *privateFolder, int descriptor)
{
    struct stat st {};
    fstat(descriptor, &st);
    ++race->hooked;
    race->mode = st.st_mode & 07777;
    race->uid = st.st_uid;
    race->gid = st.st_gid;
    race->size = st.st_size;
    const std::string request = std::string(folder) + '\0' + privateFolder + '\0';
    char done;
    if (write(toOther, request.data(), request.size()) != ssize_t(request.size()) ||
        read(fromOther, &done, 1) != 1) {
        race->hooked = -1000;
    }
}

// The other user: for each save, tries to read the file being written, then
// moves the private folder aside and puts one of theirs with a link to the
// victim in its place.
[[noreturn]] void OtherUser(int requests, int answers)
{
    char buffer[8192];
    ssize_t n;
    while ((n = read(requests, buffer, sizeof buffer)) > 0) {
        const std::string folder(buffer);
        const std::string inside = folder + "/" + std::string(buffer + folder.size() + 1);
        const int fd = open((inside + "/" + savedName).c_str(), O_RDONLY | O_NOFOLLOW);
        if (fd >= 0) {
            race->readOpened = 1;
            close(fd);
        }
        if (rename(inside.c_str(), (inside + "-aside").c_str()) == 0 &&
            mkdir(inside.c_str(), 0777) == 0 && chmod(inside.c_str(), 0777) == 0 &&
            symlink(victim.c_str(), (inside + "/" + savedName).c_str()) == 0) {
            race->movedAside = 1;
        }
        if (write(answers, "x", 1) != 1) break;
    }
    _exit(0);
}

// Installs the hook in the program and in the image-object library, which
// has its own copy of the replacing code.
void InstallHook()
{
    kalmio_replacing_hook = BeforeWriting;
    void *library = dlopen(KALMIO_VISION_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
    if (void *hook = library ? dlsym(library, "kalmio_replacing_hook") : nullptr) {
        *static_cast<decltype(&kalmio_replacing_hook)>(hook) = BeforeWriting;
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
            InstallHook();
        }
        const int errors = memfd_create("stderr", 0);
        dup2(errors, STDERR_FILENO);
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

class DestinationTest : public EcwTest, public ::testing::WithParamInterface<Writer> {
protected:
    void TearDown() override
    {
        if (GetParam().workspace) CloseAllWorkSpaces();
        EcwTest::TearDown();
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
            const std::string target = (folder / "sub" / ("target" + ext)).string();
            WriteText(target, kOld);
            own(target);
            chmod(target.c_str(), 0640);
            EXPECT_EQ(symlink(("sub/target" + ext).c_str(), dest.c_str()), 0);
            own(dest);
            break;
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
        if (d.place == Place::StickyOthers && !root) {
            std::printf("[  SKIPPED ] %s: another user's file needs a test run as root\n", d.name);
            continue;
        }
        const fs::path folder = folder_ / std::to_string(int(d.place));
        const std::string dest = Build(d, user, folder);
        const std::set<std::string> before = Tree(folder);
        const bool link = d.place == Place::Link;
        const std::string file = link ? (folder / "sub" / ("target" + std::string(w.extension))).string() : dest;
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
                EXPECT_EQ(ReadBytes(dest), kOld);
            }
        } else {
            EXPECT_EQ(out.code, 0);
            EXPECT_EQ(out.messages, "");
            EXPECT_EQ(out.errors, "");
            const std::string written = ReadBytes(file);
            EXPECT_NE(written, kOld);
            EXPECT_FALSE(written.empty());
            EXPECT_EQ(fs::is_symlink(dest), link);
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
    User user = Unprivileged();
    user.shared = kLabGroup;
    const User other{kOtherUser, kLabGroup, true};
    void *shared = mmap(nullptr, sizeof(Race), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    race = new (shared) Race{};

    // A file of the saving user's own that nobody else may read or write.
    const fs::path secrets = folder_ / "secrets";
    fs::create_directory(secrets);
    victim = (secrets / "private.txt").string();
    WriteText(victim, "secret\n");
    ASSERT_EQ(chown(victim.c_str(), user.uid, user.gid), 0);
    chmod(victim.c_str(), 0600);

    // A file of root's that the group may write; in the second its owner
    // has fewer rights than the group, which the saving user, as the new
    // file's owner, must still be able to write by name.
    for (const mode_t mode : {mode_t(0660), mode_t(0460)}) {
        SCOPED_TRACE(mode);
        *race = Race{};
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
        // Before a byte was written the file had its final mode and the
        // group of the file it replaces (its owner is the saving user: only
        // root could keep root's).
        EXPECT_EQ(race->size, 0);
        EXPECT_EQ(race->mode, mode | 0600);
        EXPECT_EQ(race->uid, user.uid);
        EXPECT_EQ(race->gid, kLabGroup);
        struct stat st {};
        ASSERT_EQ(stat(dest.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(st.st_gid, kLabGroup);
    }
    munmap(shared, sizeof(Race));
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

INSTANTIATE_TEST_SUITE_P(EveryWriter, DestinationTest, ::testing::ValuesIn(kWriters),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
