// The Help menu lists the documents beside the program; About.
//
// The program's directory is the test program's own, so the listing is
// checked in a copy of this test program run in a folder of our making.
#include "shell_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>

namespace {

const char kChildSwitch[] = "KALMIO_HELP_LISTING";

// Run in the copy: prints the first workspace's Help menu, then a second
// workspace's, one item a line.
TEST_F(ShellTest, HelpListingChild)
{
    if (!std::getenv(kChildSwitch)) {
        GTEST_SKIP() << "runs inside HelpMenuListsTheDocumentsBesideTheProgram";
    }
    Start();
    ASSERT_EQ(CreateNewWorkSpace("Second"), 0);
    for (int ws : {1, 2}) {
        for (const std::string &name : MenuItemNames(Bar(ws), MAINMENU_HELP)) {
            std::printf("HELP%d %s\n", ws, name.c_str());
        }
    }
}

std::vector<std::string> ListingInFolderWith(const std::vector<std::string> &files)
{
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("shell-help-copy"));
    EXPECT_TRUE(QFile::copy(QStringLiteral("/proc/self/exe"), program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    for (const std::string &f : files) {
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
    child.start(program, {QStringLiteral("--gtest_filter=ShellTest.HelpListingChild")});
    EXPECT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    std::vector<std::string> lines;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("HELP")) {
            lines.push_back(line.toStdString());
        }
    }
    return lines;
}

TEST(ShellHelp, MenuListsTheDocumentsBesideTheProgram)
{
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
    const std::vector<std::string> lines = ListingInFolderWith({"readme.txt"});
    EXPECT_EQ(lines, (std::vector<std::string>{"HELP1 ---", "HELP1 __About"}));
}

TEST_F(ShellTest, AboutNamesTheProgramAndItsVersion)
{
    Start();
    const std::vector<std::string> items = MenuItemNames(Bar(1), MAINMENU_HELP);
    ASSERT_FALSE(items.empty());
    int about = 0;
    GetMenuBarAttribute(Bar(1), MAINMENU_HELP, ATTR_FIRST_ITEM_ID, &about);
    for (size_t i = 1; i < items.size(); ++i) {
        GetMenuBarAttribute(Bar(1), about, ATTR_NEXT_ITEM_ID, &about);
    }
    enginetest::ClearPopupLog();
    enginetest::ChooseMenuItem(Bar(1), about);
    ASSERT_EQ(enginetest::PopupLog().size(), 1u);
    const auto &popup = enginetest::PopupLog()[0];
    EXPECT_EQ(popup.kind, enginetest::PopupKind::Message);
    EXPECT_EQ(popup.title, "About");
    EXPECT_EQ(popup.text.rfind("ICS Kalmio\nVersion 1.1.0.0\n", 0), 0u) << popup.text;
    const std::string runtime = "CVI runtime version " + std::to_string(GetCVIVersion());
    EXPECT_EQ(popup.text.substr(popup.text.size() - runtime.size()), runtime);
}

}  // namespace
