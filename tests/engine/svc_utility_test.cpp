// Utilities: path splitting, directory search, strings, numbers, locks,
// launching programs and the layer's clock.
#include "svc_fixture.h"

#include "analysis.h"
#include "toolbox.h"
#include "userint.h"
#include "utility.h"
#include "internal/services.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Adds nothing to ServicesTest; it gives the utility tests their own name.
class UtilityTest : public ServicesTest {};

TEST_F(UtilityTest, SplitPath)
{
    struct Case {
        const char *path, *dir, *file;
    } cases[] = {
        {"/home/u/data/cell.ics", "/home/u/data/", "cell.ics"},
        {"/home/u/data/", "/home/u/data/", ""},
        {"cell.ics", "", "cell.ics"},
        {"/cell", "/", "cell"},
        {"", "", ""},
        {"rel/dir/name.tar.gz", "rel/dir/", "name.tar.gz"},
    };
    for (const Case &c : cases) {
        // Each output starts as "x", so a part the call forgot to write would fail the check. The
        // drive part always comes back empty.
        char drive[MAX_DRIVENAME_LEN] = "x";
        char dir[MAX_DIRNAME_LEN] = "x";
        char file[MAX_FILENAME_LEN] = "x";
        EXPECT_EQ(SplitPath(c.path, drive, dir, file), 0) << c.path;
        EXPECT_STREQ(drive, "");
        EXPECT_STREQ(dir, c.dir);
        EXPECT_STREQ(file, c.file);
        // The directory and drive outputs may be null; the file part is still filled in.
        EXPECT_EQ(SplitPath(c.path, nullptr, nullptr, file), 0);
        EXPECT_STREQ(file, c.file);
    }
    // A part too long for its buffer is refused rather than cut short.
    std::string longDir = "/" + std::string(MAX_DIRNAME_LEN, 'd') + "/f";
    char dir[MAX_DIRNAME_LEN], file[MAX_FILENAME_LEN];
    EXPECT_LT(SplitPath(longDir.c_str(), nullptr, dir, file), 0);
    EXPECT_STREQ(dir, "");
    EXPECT_STREQ(file, "");
}

// A folder of files with various attributes, removed afterwards.
class SearchTest : public UtilityTest {
protected:
    std::string dir;
    void SetUp() override
    {
        UtilityTest::SetUp();
        // mkdtemp replaces the XXXXXX in place, so the template must be a writable array, not a
        // literal.
        char templ[] = "/tmp/kalmio-search-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        // Names that differ only in case, a hidden dot-file, a read-only file, .htm next to .html,
        // and a folder whose name also ends in .doc.
        for (const char *name : {"b.doc", "a.doc", "C.DOC", "guide.pdf", ".hidden.doc",
                                 "ro.doc", "page.htm", "page.html"}) {
            std::ofstream(dir + "/" + name) << "x";
        }
        // Mode 0444 gives ro.doc the read-only attribute that the search filters on.
        chmod((dir + "/ro.doc").c_str(), 0444);
        mkdir((dir + "/folder.doc").c_str(), 0755);
    }
    void TearDown() override
    {
        // The path is wrapped in single quotes; mkdtemp's name has none in it.
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        UtilityTest::TearDown();
    }
    // Collects every match. GetFirstFile and GetNextFile return 1 while they produce a name and 0
    // when none are left, so the check after the loop fails on any negative error. The two zero
    // flags are passed unchanged.
    std::vector<std::string> Find(const std::string &pattern, int normal, int readOnly,
                                  int hidden, int directory)
    {
        std::vector<std::string> found;
        char name[MAX_FILENAME_LEN];
        int r = GetFirstFile(pattern.c_str(), normal, readOnly, 0, hidden, 0, directory, name);
        while (r == 1) {
            found.push_back(name);
            r = GetNextFile(name);
        }
        EXPECT_EQ(r, 0);
        return found;
    }
};

TEST_F(SearchTest, FindsByPatternAndAttributesInNameOrder)
{
    using V = std::vector<std::string>;
    struct Case {
        const char *pattern;
        int normal, readOnly, hidden, directory;
        V expected;
    } cases[] = {
        {"/*.doc", 1, 1, 0, 0, V{"C.DOC", "a.doc", "b.doc", "ro.doc"}},
        {"\\*.doc", 1, 1, 0, 0, V{"C.DOC", "a.doc", "b.doc", "ro.doc"}},
        {"/*.doc", 1, 0, 0, 0, V{"C.DOC", "a.doc", "b.doc"}},
        {"/*.doc", 0, 1, 0, 0, V{"ro.doc"}},
        {"/*.doc", 1, 0, 1, 1, V{".hidden.doc", "C.DOC", "a.doc", "b.doc", "folder.doc"}},
        {"/*.htm", 1, 1, 0, 0, V{"page.htm"}},
        {"/?.doc", 1, 0, 0, 0, V{"C.DOC", "a.doc", "b.doc"}},
        {"/*.xyz", 1, 1, 1, 1, V{}},
        {"/missing/*.doc", 1, 1, 1, 1, V{}},
    };
    // Names come back in byte order: '.' before 'C' before 'a'. A backslash works as a separator.
    // "*.htm" does not match page.html. Clearing readOnly drops ro.doc; hidden and directory add
    // .hidden.doc and folder.doc. A missing folder gives an empty list, not an error.
    for (const Case &c : cases) {
        EXPECT_EQ(Find(dir + c.pattern, c.normal, c.readOnly, c.hidden, c.directory), c.expected)
            << c.pattern << " " << c.normal << c.readOnly << c.hidden << c.directory;
    }
    char name[MAX_FILENAME_LEN];
    // Once a search has ended, further GetNextFile calls keep returning 0.
    EXPECT_EQ(GetNextFile(name), 0);   // the search has ended
    // A null pattern is refused with a negative result.
    EXPECT_LT(GetFirstFile(nullptr, 1, 1, 0, 0, 0, 0, name), 0);
}

TEST_F(SearchTest, FileQueries)
{
    long long size = 0;
    // Each file in the folder holds one byte, "x", so every size is 1.
    EXPECT_EQ(FileExists((dir + "/a.doc").c_str(), &size), 1);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(FileExists((dir + "/none").c_str(), &size), 0);
    EXPECT_EQ(GetFileSize((dir + "/guide.pdf").c_str(), &size), 0);
    EXPECT_EQ(size, 1);
    EXPECT_LT(GetFileSize((dir + "/none").c_str(), &size), 0);
    EXPECT_EQ(DeleteFile((dir + "/a.doc").c_str()), 0);
    EXPECT_EQ(FileExists((dir + "/a.doc").c_str(), nullptr), 0);
    // Deleting a file that is already gone fails.
    EXPECT_LT(DeleteFile((dir + "/a.doc").c_str()), 0);
}

TEST_F(SearchTest, LaunchPassesArgumentsWithoutAShell)
{
    // Shell characters in an argument stay part of the file name.
    std::string target = dir + "/made; echo by $(shell) & more";
    const char *argv[] = {"touch", target.c_str(), nullptr};
    ASSERT_EQ(LaunchExecutableArgv(argv), 0);
    // The launch does not wait for the program, so this polls every 10 ms for up to 500 tries (5
    // s).
    for (int i = 0; i < 500 && !FileExists(target.c_str(), nullptr); ++i) {
        usleep(10000);
    }
    EXPECT_EQ(FileExists(target.c_str(), nullptr), 1);
    const char *missing[] = {"/nonexistent/program", nullptr};
    // A program that cannot be started fails at launch with a negative result, as does a null
    // argv.
    EXPECT_LT(LaunchExecutableArgv(missing), 0);
    EXPECT_LT(LaunchExecutableArgv(nullptr), 0);
}

TEST_F(UtilityTest, ProjectDirHoldsTheProgram)
{
    char dir[MAX_PATHNAME_LEN];
    ASSERT_EQ(GetProjectDir(dir), 0);
    // program_invocation_short_name is glibc's base name of the running program. The folder must
    // hold that executable, and it is returned without a trailing slash.
    std::string exe = std::string(dir) + "/" + program_invocation_short_name;
    EXPECT_EQ(access(exe.c_str(), X_OK), 0) << exe;
    EXPECT_NE(dir[std::strlen(dir) - 1], '/');
}

TEST_F(UtilityTest, WaitCursorIsOnOrOffAndTheScreenHasASize)
{
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    SetWaitCursor(1);
    // The wait cursor does not nest: two calls turning it on are undone by one call turning it
    // off, and turning it off when it is already off changes nothing.
    SetWaitCursor(1);   // on is on, however often it is said
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(GetWaitCursorState(), 1);
    SetWaitCursor(0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(GetWaitCursorState(), 0);
    SetWaitCursor(0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // A test that leaves it on does not leave it to the next.
    SetWaitCursor(1);
    enginetest::Reset();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    int height = 0, width = 0;
    ASSERT_EQ(GetScreenSize(&height, &width), 0);
    // The reported size must match the primary screen's geometry, height first.
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(height, screen.height());
    EXPECT_EQ(width, screen.width());
}

TEST_F(UtilityTest, CompareStrings)
{
    struct Case {
        const char *a;
        int startA;
        const char *b;
        int startB;
        int caseSensitive;
        int sign;
    } cases[] = {
        {"abc", 0, "abc", 0, 1, 0},
        {"ABC", 0, "abc", 0, 1, -1},
        {"ABC", 0, "abc", 0, 0, 0},
        {"xxICS", 2, "ics", 0, 0, 0},
        {"ab", 0, "abc", 0, 1, -1},
        {"b", 0, "a", 0, 0, 1},
        {"abc", 10, "", 0, 1, 0},   // start beyond the end: empty
        {"[", 0, "a", 0, 0, -1},   // '[' sorts before letters once folded to lower case
    };
    for (const Case &c : cases) {
        int r = CompareStrings(c.a, c.startA, c.b, c.startB, c.caseSensitive);
        // Only the sign of the result is checked. In "xxICS" from index 2, "ICS" is compared with
        // "ics" without case. '[' is 0x5B and 'a' is 0x61, so '[' sorts first.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
    }
    EXPECT_EQ(StringLength("Kalmio"), 6);
    EXPECT_EQ(StringLength(""), 0);
}

TEST_F(UtilityTest, StringCopyMaxAlwaysTerminates)
{
    struct Case {
        const char *source;
        size_t max;
        const char *expected;
    } cases[] = {{"hello", 10, "hello"}, {"hello", 5, "hello"}, {"hello", 3, "hel"},
                 {"hello", 0, ""}, {"", 4, ""}};
    for (const Case &c : cases) {
        char dest[12];
        // Filling dest with '#' shows any overrun. At most max characters plus a NUL are written:
        // for max 3, "hel\0" fills indexes 0 to 3, and dest[4] must still be '#'.
        std::memset(dest, '#', sizeof dest);
        StringCopyMax(dest, c.source, c.max);
        EXPECT_STREQ(dest, c.expected);
        EXPECT_EQ(dest[c.max + 1], '#') << "wrote past max + 1";
    }
}

TEST_F(UtilityTest, RoundRealToNearestInteger)
{
    struct Case {
        double value;
        int expected;
    } cases[] = {
        {2.5, 3}, {1.5, 2}, {0.5, 1}, {-0.5, -1}, {-2.5, -3}, {2.4999, 2}, {-2.6, -3},
        {1e300, INT_MAX}, {-1e300, INT_MIN}, {2147483647.4, INT_MAX}, {NAN, 0},
        {INFINITY, INT_MAX}, {-INFINITY, INT_MIN},
    };
    for (const Case &c : cases) {
        // Halves round away from zero (2.5 to 3, -2.5 to -3). Values outside int's range,
        // infinities included, clamp to INT_MIN or INT_MAX, and NaN gives 0.
        EXPECT_EQ(RoundRealToNearestInteger(c.value), c.expected) << c.value;
    }
}

TEST_F(UtilityTest, RampIncludesBothEnds)
{
    std::vector<double> out(5);
    // Five evenly spaced values from 255 down to 0 take steps of (0 - 255) / 4 = -63.75. With 86
    // values, the last must be exactly 0.3, the given end. One value is the start, and zero values
    // is an error.
    ASSERT_EQ(Ramp(5, 255, 0, out.data()), 0);
    EXPECT_EQ(out, (std::vector<double>{255, 191.25, 127.5, 63.75, 0}));
    std::vector<double> many(86);
    ASSERT_EQ(Ramp(86, 0, 0.3, many.data()), 0);
    EXPECT_EQ(many.front(), 0.0);
    EXPECT_EQ(many.back(), 0.3);
    double one = -1;
    ASSERT_EQ(Ramp(1, 7, 9, &one), 0);
    EXPECT_EQ(one, 7);
    EXPECT_LT(Ramp(0, 0, 1, &one), 0);
}

TEST_F(UtilityTest, DiskSpaceIsSplitInHalves)
{
    unsigned tl = 0, th = 0, fl = 0, fh = 0;
    ASSERT_EQ(GetDiskSpace("/tmp", &tl, &th, &fl, &fh), 0);
    // Sizes arrive as low and high 32-bit halves; shifting the high half by 32 and OR-ing in the
    // low half rebuilds each 64-bit count.
    unsigned long long total = (static_cast<unsigned long long>(th) << 32) | tl;
    unsigned long long free = (static_cast<unsigned long long>(fh) << 32) | fl;
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);
    EXPECT_LT(GetDiskSpace("/nonexistent/dir", &tl, &th, &fl, &fh), 0);
}

TEST_F(UtilityTest, LocksAreRecursiveAndHandlesGoStale)
{
    int lock = 0;
    // Locks are recursive: a thread that takes a lock twice must release it twice.
    ASSERT_EQ(CmtNewLock(nullptr, 0, &lock), 0);
    EXPECT_EQ(CmtGetLock(lock), 0);
    EXPECT_EQ(CmtGetLock(lock), 0);   // again from the same thread

    std::atomic<bool> got{false};
    std::thread other([&] {
        // A thread that does not hold the lock cannot release it and gets UIE_InvalidValue. Its
        // CmtGetLock then blocks until the main thread has released both holds.
        EXPECT_EQ(CmtReleaseLock(lock), UIE_InvalidValue);   // not this thread's
        EXPECT_EQ(CmtGetLock(lock), 0);
        got = true;
        EXPECT_EQ(CmtReleaseLock(lock), 0);
    });
    EXPECT_EQ(CmtReleaseLock(lock), 0);
    EXPECT_FALSE(got.load());   // still held once
    EXPECT_EQ(CmtReleaseLock(lock), 0);
    other.join();
    EXPECT_TRUE(got.load());
    // Releasing a lock nobody holds fails.
    EXPECT_LT(CmtReleaseLock(lock), 0);   // not held

    EXPECT_EQ(CmtDiscardLock(lock), 0);
    // Once discarded, the handle is stale: taking it, releasing it and discarding it again all
    // fail. The next new lock gets a different handle.
    EXPECT_LT(CmtGetLock(lock), 0);
    EXPECT_LT(CmtReleaseLock(lock), 0);
    EXPECT_LT(CmtDiscardLock(lock), 0);
    int next = 0;
    ASSERT_EQ(CmtNewLock(nullptr, 0, &next), 0);
    EXPECT_NE(next, lock);
    CmtDiscardLock(next);
}

TEST_F(UtilityTest, ClockCanBeInjected)
{
    // Each test starts on the real clock.
    EXPECT_FALSE(engine::ClockInjected());
    enginetest::SetClockMs(5000);
    EXPECT_TRUE(engine::ClockInjected());
    EXPECT_EQ(EngineClockMs(), 5000);
    EXPECT_EQ(EngineClock(), 5000);
    // Timer reports seconds, so 5000 ms gives 5.0 and 5250 ms gives 5.25.
    EXPECT_EQ(Timer(), 5.0);
    enginetest::AdvanceClockMs(250);
    EXPECT_EQ(EngineClockMs(), 5250);
    EXPECT_EQ(Timer(), 5.25);
    enginetest::UseRealClock();
    EXPECT_FALSE(engine::ClockInjected());
    long long a = EngineClockMs();
    EXPECT_GE(EngineClockMs(), a);

    // Advancing while the real clock is in use freezes it at its current reading and adds 1000 ms,
    // so the clock counts as injected again.
    enginetest::AdvanceClockMs(1000);   // freezes the real reading, then moves it
    EXPECT_TRUE(engine::ClockInjected());
    EXPECT_GE(EngineClockMs(), a + 1000);
    // Reset brings back the real clock.
    enginetest::Reset();
    EXPECT_FALSE(engine::ClockInjected());
}

}  // namespace
