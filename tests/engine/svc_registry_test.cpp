// Registry values in a temporary configuration folder.
#include "svc_fixture.h"

#include "toolbox.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Key path for every value in these tests, written with backslash separators; the tests below
// check that its parts appear in the saved file's text.
const char kMain[] = "software\\TWN\\Kalmio\\main";

// Sends registry writes into a fresh temporary folder by pointing XDG_CONFIG_HOME at it for the
// length of one test, then puts the variable back as it was, so no test reads another's values or
// the user's own.
class RegistryTest : public ServicesTest {
protected:
    QTemporaryDir config;
    std::string saved;
    bool hadSaved = false;
    void SetUp() override
    {
        ServicesTest::SetUp();
        ASSERT_TRUE(config.isValid());
        // The text getenv returns is copied into saved at once, because the setenv call below may
        // replace the storage it points to.
        if (const char *old = std::getenv("XDG_CONFIG_HOME")) {
            saved = old;
            hadSaved = true;
        }
        setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    }
    void TearDown() override
    {
        // Restores the earlier value, or removes the variable if there was none, so the tests
        // leave the environment unchanged.
        if (hadSaved) {
            setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        ServicesTest::TearDown();
    }
    // Reads the whole of Kalmio/registry.ini under the temporary folder; if the file cannot be
    // opened, the result is empty.
    std::string FileText() const
    {
        std::ifstream in(config.path().toStdString() + "/Kalmio/registry.ini");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(RegistryTest, NumbersAndStringsRoundTrip)
{
    struct Case {
        const char *name;
        unsigned value;
    } numbers[] = {{"Top", 0}, {"Left", 4294967295u}, {"Bins", 256}};
    for (const Case &c : numbers) {
        ASSERT_EQ(RegWriteULong(REGKEY_HKCU, kMain, c.name, c.value, 0), 0);
    }
    const char *names[] = {"Empty", "Path", "Odd"};
    const char *strings[] = {"", "/home/u/data/cell 1.ics", "caf\xc3\xa9;=[x]\\y \"q\""};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(RegWriteString(REGKEY_HKCU, kMain, names[i], strings[i]), 0);
    }
    for (const Case &c : numbers) {
        // Starts at 1, not 0, so reading Top's value of 0 proves the read wrote it.
        unsigned got = 1;
        EXPECT_EQ(RegReadULong(REGKEY_HKCU, kMain, c.name, &got, 0), 0);
        EXPECT_EQ(got, c.value);
    }
    for (int i = 0; i < 3; ++i) {
        char buffer[256];
        unsigned size = 0;
        EXPECT_EQ(RegReadString(REGKEY_HKCU, kMain, names[i], buffer, sizeof buffer, &size), 0);
        EXPECT_STREQ(buffer, strings[i]);
        // The reported size counts the terminating NUL, so "" reports 1.
        EXPECT_EQ(size, std::strlen(strings[i]) + 1);
    }
    // Rewriting replaces the value, and its type.
    ASSERT_EQ(RegWriteString(REGKEY_HKCU, kMain, "Top", "now text"), 0);
    char buffer[16];
    // A null size pointer is allowed.
    EXPECT_EQ(RegReadString(REGKEY_HKCU, kMain, "Top", buffer, sizeof buffer, nullptr), 0);
    EXPECT_STREQ(buffer, "now text");
    // The key path is kept in the file.
    EXPECT_NE(FileText().find("software"), std::string::npos);
    EXPECT_NE(FileText().find("Kalmio"), std::string::npos);
}

TEST_F(RegistryTest, MissingValuesTypesAndSizes)
{
    ASSERT_EQ(RegWriteULong(REGKEY_HKCU, kMain, "Number", 7, 0), 0);
    ASSERT_EQ(RegWriteString(REGKEY_HKCU, kMain, "Text", "12345"), 0);
    unsigned number = 99;
    char buffer[8] = "keep";
    unsigned size = 0;

    // A missing value, a missing key and a different root key all give REG_ERR_MISSING; a string
    // read as a number gives REG_ERR_TYPE. None of these failures touches number, which keeps 99.
    EXPECT_EQ(RegReadULong(REGKEY_HKCU, kMain, "Absent", &number, 0), REG_ERR_MISSING);
    EXPECT_EQ(RegReadULong(REGKEY_HKCU, "software\\TWN\\Kalmio\\histogram", "Number", &number, 0),
              REG_ERR_MISSING);
    EXPECT_EQ(RegReadULong(REGKEY_HKLM, kMain, "Number", &number, 0), REG_ERR_MISSING);
    EXPECT_EQ(RegReadULong(REGKEY_HKCU, kMain, "Text", &number, 0), REG_ERR_TYPE);
    EXPECT_EQ(number, 99u);
    EXPECT_EQ(RegReadString(REGKEY_HKCU, kMain, "Number", buffer, sizeof buffer, &size),
              REG_ERR_TYPE);

    // "12345" needs 6 bytes: a buffer of 5 is refused, the size still told.
    EXPECT_EQ(RegReadString(REGKEY_HKCU, kMain, "Text", buffer, 5, &size), REG_ERR_SIZE);
    EXPECT_EQ(size, 6u);
    // On REG_ERR_SIZE, the buffer is left as it was.
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(RegReadString(REGKEY_HKCU, kMain, "Text", buffer, 6, &size), 0);
    EXPECT_STREQ(buffer, "12345");
    // A null buffer of size 0 asks only for the size, which is reported with success.
    EXPECT_EQ(RegReadString(REGKEY_HKCU, kMain, "Text", nullptr, 0, &size), 0);
    EXPECT_EQ(size, 6u);

    // A null string, root key 0 and a null key path are each refused before anything is read or
    // written.
    EXPECT_EQ(RegWriteString(REGKEY_HKCU, kMain, "Text", nullptr), REG_ERR_ARGUMENT);
    EXPECT_EQ(RegWriteULong(0, kMain, "Number", 1, 0), REG_ERR_ARGUMENT);
    EXPECT_EQ(RegReadULong(REGKEY_HKCU, nullptr, "Number", &number, 0), REG_ERR_ARGUMENT);
}

TEST_F(RegistryTest, UnwritableFolderIsAnError)
{
    // A plain file named Kalmio stands where the registry folder must be created, so the write
    // fails with REG_ERR_IO; the read after it then finds no value rather than reporting an I/O
    // error.
    std::string blocker = config.path().toStdString() + "/Kalmio";
    std::ofstream(blocker) << "a file where the folder should be";
    EXPECT_EQ(RegWriteULong(REGKEY_HKCU, kMain, "Top", 1, 0), REG_ERR_IO);
    unsigned v = 0;
    EXPECT_EQ(RegReadULong(REGKEY_HKCU, kMain, "Top", &v, 0), REG_ERR_MISSING);
}

}  // namespace
