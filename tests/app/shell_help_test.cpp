// The Help menu lists the documents beside the program; About.
//
// The program's directory is the test program's own, so the listing is
// checked in a copy of this test program run in a folder of our making.
#include "shell_fixture.h"

#include "utility.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace {

const char kChildSwitch[] = "KALMIO_HELP_LISTING";

// Run in the copy: prints the first workspace's Help menu, then a second
// workspace's, one item a line.
TEST_F(ShellTest, HelpListingChild)
{
    // Without the switch, as in an ordinary run, this test only skips.
    if (!std::getenv(kChildSwitch)) {
        GTEST_SKIP() << "runs inside HelpMenuListsTheDocumentsBesideTheProgram";
    }
    Start();
    ASSERT_EQ(CreateNewWorkSpace("Second"), 0);
    for (int ws : {1, 2}) {
        for (const std::string &name : MenuItemNames(Bar(ws), MAINMENU_HELP)) {
            // Lines read "HELP1 name" or "HELP2 name", with "---" for a separator as MenuItemNames
            // gives it. That prefix is what the parent filters on.
            std::printf("HELP%d %s\n", ws, name.c_str());
        }
    }
}

// Names ending in "/" become folders and all others become one-byte files. The result is the
// child's HELP lines in printed order.
std::vector<std::string> ListingInFolderWith(const std::vector<std::string> &files)
{
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("shell-help-copy"));
    // On Linux /proc/self/exe is the running executable, so the copy finds its program directory
    // in the temporary folder.
    EXPECT_TRUE(QFile::copy(QStringLiteral("/proc/self/exe"), program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    for (const std::string &f : files) {
        // For example "folder.pdf/" makes a folder named folder.pdf, which the expected listing
        // leaves out even though it ends in .pdf.
        if (!f.empty() && f.back() == '/') {
            QDir(dir.path()).mkdir(QString::fromStdString(f.substr(0, f.size() - 1)));
        } else {
            std::ofstream(dir.filePath(QString::fromStdString(f)).toStdString()) << "x";
        }
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildSwitch), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // The filter runs only the child test in the copy.
    child.start(program, {QStringLiteral("--gtest_filter=ShellTest.HelpListingChild")});
    // Waits up to 120 seconds; the child's standard error is shown if its exit code is not 0.
    EXPECT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    std::vector<std::string> lines;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        // Drops gtest's own output, keeping only the printed menu items.
        if (line.startsWith("HELP")) {
            lines.push_back(line.toStdString());
        }
    }
    return lines;
}

TEST(ShellHelp, MenuListsTheDocumentsBesideTheProgram)
{
    // The .txt file, the hidden .pdf and the folder must not appear, and the name with a comma and
    // space must be listed whole.
    const std::vector<std::string> lines = ListingInFolderWith(
        {"b.doc", "a.pdf", "c.htm", "d.html", "a guide, v2.pdf", "notes.txt", ".hidden.pdf",
         "folder.pdf/"});
    const std::vector<std::string> expected = {
        "HELP1 b.doc",  "HELP1 a guide, v2.pdf", "HELP1 a.pdf", "HELP1 c.htm",
        "HELP1 d.html", "HELP1 ---",             "HELP1 __About",
    };
    // Workspaces opened later keep an empty Help menu.
    EXPECT_EQ(lines, expected);
}

TEST(ShellHelp, MenuWithoutDocumentsHoldsOnlyAbout)
{
    // A folder with only a .txt file still yields the separator and About.
    const std::vector<std::string> lines = ListingInFolderWith({"readme.txt"});
    EXPECT_EQ(lines, (std::vector<std::string>{"HELP1 ---", "HELP1 __About"}));
}

TEST_F(ShellTest, AboutNamesTheProgramAndItsVersion)
{
    Start();
    const std::vector<std::string> items = MenuItemNames(Bar(1), MAINMENU_HELP);
    ASSERT_FALSE(items.empty());
    int about = 0;
    // Starts at the first Help item and takes one next-item step per remaining name, ending on the
    // last item, About. For example, with "---" and "__About" it takes one step.
    GetMenuBarAttribute(Bar(1), MAINMENU_HELP, ATTR_FIRST_ITEM_ID, &about);
    for (size_t i = 1; i < items.size(); ++i) {
        GetMenuBarAttribute(Bar(1), about, ATTR_NEXT_ITEM_ID, &about);
    }
    // Clearing first makes the About message the only logged popup.
    enginetest::ClearPopupLog();
    enginetest::ChooseMenuItem(Bar(1), about);
    ASSERT_EQ(enginetest::PopupLog().size(), 1u);
    const auto &popup = enginetest::PopupLog()[0];
    EXPECT_EQ(popup.kind, enginetest::PopupKind::Message);
    EXPECT_EQ(popup.title, "About");
    // rfind at position 0 returning 0 tests that the text starts with the name and version lines.
    EXPECT_EQ(popup.text.rfind("ICS Kalmio\nVersion 1.1.0.0\n", 0), 0u) << popup.text;
    const std::string runtime = "CVI runtime version " + std::to_string(GetCVIVersion());
    EXPECT_EQ(popup.text.substr(popup.text.size() - runtime.size()), runtime);
}

// A Help document is shown by the first way that works: the file manager
// over the session bus, else the desktop's default program; with neither,
// a message names the document. The programs are stand-ins on the PATH
// that note their arguments and succeed or fail as the case says.
struct HelpWayCase {
    const char *name;
    bool sessionBus;
    int fileManagerStatus;   // -1: no such program
    int openerStatus;        // -1: no such program
    bool fileManagerAsked;   // expected
    bool openerAsked;
    bool message;
};

class HelpDocument : public ShellTest, public ::testing::WithParamInterface<HelpWayCase> {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(bin.isValid());
        const char *path = std::getenv("PATH");
        savedPath = path ? path : "";
        const char *bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        // The optional tells an unset variable from an empty one, so TearDown can unset it again
        // rather than leave it set to an empty value.
        savedBus = bus ? std::optional<std::string>(bus) : std::nullopt;
    }
    void TearDown() override
    {
        // PATH and the bus variable are restored before the fixture's own teardown, because the
        // test replaces both.
        setenv("PATH", savedPath.c_str(), 1);
        if (savedBus) {
            setenv("DBUS_SESSION_BUS_ADDRESS", savedBus->c_str(), 1);
        } else {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
        ShellTest::TearDown();
    }
    // A program that writes its arguments, one a line, to <name>.args.
    void StandIn(const std::string &name, int status)
    {
        // The script writes to "$0.args", its own full path plus ".args" in the bin folder, which
        // is the file Args reads.
        const QString file = bin.filePath(QString::fromStdString(name));
        std::ofstream(file.toStdString())
            << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$0.args\"\nexit " << status
            << "\n";
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    std::string Args(const std::string &name) const
    {
        std::ifstream in(bin.filePath(QString::fromStdString(name + ".args")).toStdString());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // When a message is expected, the popup is the last step. Otherwise it is xdg-open if that is
    // asked, else dbus-send.
    bool Finished(const HelpWayCase &c) const
    {
        if (c.message) {
            return !enginetest::PopupLog().empty();
        }
        return !Args(c.openerAsked ? "xdg-open" : "dbus-send").empty();
    }

    QTemporaryDir bin;
    std::string savedPath;
    std::optional<std::string> savedBus;
};

TEST_P(HelpDocument, ShowsItByTheFirstWayThatWorks)
{
    const HelpWayCase c = GetParam();
    // A status of -1 leaves the program absent from PATH.
    if (c.fileManagerStatus >= 0) {
        StandIn("dbus-send", c.fileManagerStatus);
    }
    if (c.openerStatus >= 0) {
        StandIn("xdg-open", c.openerStatus);
    }
    // PATH holds only the bin folder, so no system copy of either program can be found.
    setenv("PATH", bin.path().toUtf8().constData(), 1);
    if (c.sessionBus) {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    } else {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    Start();
    // The item's name is a document name in the program's directory; the file itself need not
    // exist, because only the arguments passed are checked.
    const int item = NewMenuItem(Bar(1), MAINMENU_HELP, "Kalmio Guide.html", -1, 0, mcbHelpMenu,
                                 nullptr);
    ASSERT_GT(item, 0);
    enginetest::ClearPopupLog();
    enginetest::ChooseMenuItem(Bar(1), item);
    // The programs run on their own; wait for the last step of the case.
    for (int i = 0; i < 600 && !Finished(c); ++i) {
        enginetest::ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    enginetest::ProcessEvents();

    char dir[MAX_PATHNAME_LEN] = "";
    GetProjectDir(dir);
    const std::string document = std::string(dir) + "/Kalmio Guide.html";
    EXPECT_EQ(!Args("dbus-send").empty(), c.fileManagerAsked);
    if (c.fileManagerAsked) {
        EXPECT_NE(Args("dbus-send").find("org.freedesktop.FileManager1.ShowItems"),
                  std::string::npos);
        // The space in the name appears percent-encoded, as %20, in what dbus-send receives.
        EXPECT_NE(Args("dbus-send").find("Kalmio%20Guide.html"), std::string::npos);
    }
    // xdg-open must get exactly one argument, the document's full path.
    EXPECT_EQ(Args("xdg-open"), c.openerAsked ? document + "\n" : "");
    if (c.message) {
        ASSERT_EQ(enginetest::PopupLog().size(), 1u);
        EXPECT_EQ(enginetest::PopupLog()[0].title, "Help");
        EXPECT_NE(enginetest::PopupLog()[0].text.find(document), std::string::npos);
    } else {
        EXPECT_TRUE(enginetest::PopupLog().empty());
    }
}

// For example, in NoFileManagerRunning dbus-send exits 1, so xdg-open is asked as well. In
// OpenerFails there is no dbus-send or bus, and xdg-open exits 3, so the message appears.
INSTANTIATE_TEST_SUITE_P(
    Table, HelpDocument,
    ::testing::Values(HelpWayCase{"FileManager", true, 0, 0, true, false, false},
                      HelpWayCase{"NoFileManagerRunning", true, 1, 0, true, true, false},
                      HelpWayCase{"NoSessionBus", false, 0, 0, false, true, false},
                      HelpWayCase{"OpenerFails", false, -1, 3, false, true, true},
                      HelpWayCase{"NothingToStart", true, -1, -1, false, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
