// Every writer of the program against the destinations a save must treat
// with care: a write-protected file, a folder, another user's file in a
// sticky folder, a writable file in a read-only folder (refused, all four,
// as a file the writer cannot open, and left as they were), a symbolic link
// and a file of mode 0600 (replaced, keeping the link and the mode). No
// temporary file may stay behind.
//
// File modes mean nothing to root, so each save runs in a child process that
// has given up root for an unprivileged user. The images the writers take are
// made before the child starts, so the child uses the image-object library
// the test loaded.
#include "ecw_fixture.h"

#include <grp.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <set>

#include "ImageIO.h"
#include "Kalmio.h"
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
};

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

Outcome RunAs(const User &user, Source &source, const Writer &writer, const std::string &path)
{
    int channel[2];
    if (pipe(channel) != 0) return {};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const int errors = memfd_create("stderr", 0);
        dup2(errors, STDERR_FILENO);
        const bool dropped = !user.drop || (setgroups(0, nullptr) == 0 &&
                                            setgid(user.gid) == 0 && setuid(user.uid) == 0);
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
    if (w.workspace) {
        ASSERT_EQ(InitializeApplication(), 0);
    }
    Source source;
    source.frame.resize(32);
    for (size_t i = 0; i < source.frame.size(); ++i) source.frame[i] = uint8_t(i * 7);
    for (int i = 0; i < 256; ++i) source.table[i] = i * 0x010101;
    std::vector<float> values(source.frame.begin(), source.frame.end());
    source.image = Keep(ecwtest::MakeImage(IPI_PIXEL_U8, 8, 4, values));
    // The children reach the test's folder as the unprivileged user.
    chmod(folder_.c_str(), 0755);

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
    if (w.workspace) {
        CloseAllWorkSpaces();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, DestinationTest, ::testing::ValuesIn(kWriters),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
