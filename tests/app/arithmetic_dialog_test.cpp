// Processing > Arithmetic on windows opened through File > Open ICS File:
// the dialog's rings, the new window (data, title, history), the refusals
// with their messages, a window closed while the dialog is open, and data
// too large for a third copy.
#include "imagewin_fixture.h"

#include "address_space_cap.h"
#include "popup_messages.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

class ArithmeticDialog : public ImageWindowTest {
protected:
    void SetUp() override
    {
        ImageWindowTest::SetUp();
        Start();
    }

    // A file of the given type and sizes whose elements are value(index).
    ImageSpace *OpenSet(const std::string &name, Ics_DataType type, std::vector<size_t> dims,
                        const Pairs &history = {{"labels", "x y z"}})
    {
        icsfixture::IcsSpec spec = icsfixture::RampSpec(type, dims);
        // Assigning the history overrides whatever RampSpec put there; the default gives a single
        // "labels" entry with one name per dimension, as every call in these tests does.
        spec.history = history;
        const std::string path = dir.File(name);
        // EXPECT rather than ASSERT: a failed write is reported, and Open is still called with the
        // path, so the test goes on with whatever Open returns for it.
        EXPECT_EQ(icsfixture::WriteIcs(path, spec), IcsErr_Ok);
        return Open(path);
    }

    // Opens a w x h x planes file of unsigned 16-bit elements, written by WriteU16 with value
    // giving each element from its three coordinates.
    ImageSpace *OpenU16(const std::string &name, int w, int h, int planes,
                        const std::function<int(int, int, int)> &value)
    {
        return Open(WriteU16(name, {size_t(w), size_t(h), size_t(planes)}, value));
    }

    // Opens the dialog from the menu, picks the operands and the operation as
    // a user and presses OK.
    void Combine(int first, int operation, int second)
    {
        // The ASSERTs here return from Combine alone on failure (a void helper); the calling test
        // goes on and meets the failure in its own later checks.
        Choose(MAINMENU_PROCESSING_ARITHMETIC);
        ASSERT_TRUE(DialogShown());
        Pick(first, operation, second);
        ASSERT_EQ(enginetest::Commit(arithmeticPanel, ARITHMETIC_OK), 0);
    }

    // Each ring is set through SetValueAsUser so the panel reacts as to a user's choice. first and
    // second are the rings' values, window positions counted from 1, and operation 0 to 3 stands
    // for +, -, x and /, as the expected titles show.
    static void Pick(int first, int operation, int second)
    {
        ASSERT_EQ(enginetest::SetValueAsUser(arithmeticPanel, ARITHMETIC_IMAGE1, first), 0);
        ASSERT_EQ(enginetest::SetValueAsUser(arithmeticPanel, ARITHMETIC_OPERATOR, operation), 0);
        ASSERT_EQ(enginetest::SetValueAsUser(arithmeticPanel, ARITHMETIC_IMAGE2, second), 0);
    }

    static bool DialogShown() { return Attr(arithmeticPanel, ATTR_VISIBLE) == 1; }
    static int Windows() { return GetCurrentWorkSpace()->nImageSpaces; }

    // Reads nBytes / 2 elements as uint16_t, which fits only the 16-bit data sets these tests
    // open.
    static std::vector<uint16_t> Elements(const ImageSpace *is)
    {
        const auto *p = static_cast<const uint16_t *>(is->data.data);
        return std::vector<uint16_t>(p, p + is->data.nBytes / 2);
    }

    // Copies each key and value into strings, so a history can be compared after windows open or
    // close.
    static Pairs HistoryOf(const ImageSpace *is)
    {
        Pairs out;
        for (int i = 0; i < is->historyCount; ++i) {
            out.emplace_back(is->history[i].key, is->history[i].value);
        }
        return out;
    }

    // The ring's items as "label=value".
    static std::vector<std::string> RingItems(int ring)
    {
        std::vector<std::string> out;
        // count stays 0 when GetNumListItems fails, which gives an empty list.
        int count = 0;
        GetNumListItems(arithmeticPanel, ring, &count);
        for (int i = 0; i < count; ++i) {
            // Starts as "" so a label GetLabelFromIndex does not fill reads as empty; value starts
            // at -1 for the same reason.
            char label[300] = "";
            int value = -1;
            GetLabelFromIndex(arithmeticPanel, ring, i, label);
            GetValueFromIndex(arithmeticPanel, ring, i, &value);
            out.push_back(std::string(label) + "=" + std::to_string(value));
        }
        return out;
    }
};

// Every window opened is listed in both rings in opening order, valued 1 to 3, and both rings
// start on the first.
TEST_F(ArithmeticDialog, DialogListsTheWorkspacesWindowsOnTheFirst)
{
    OpenU16("a.ics", 4, 3, 2, [](int, int, int) { return 1; });
    OpenU16("b.ics", 4, 3, 2, [](int, int, int) { return 2; });
    OpenU16("c.ics", 4, 3, 2, [](int, int, int) { return 3; });

    Choose(MAINMENU_PROCESSING_ARITHMETIC);

    EXPECT_TRUE(DialogShown());
    const std::vector<std::string> items = {"a.ics=1", "b.ics=2", "c.ics=3"};
    for (int ring : {ARITHMETIC_IMAGE1, ARITHMETIC_IMAGE2}) {
        EXPECT_EQ(RingItems(ring), items);
        int value = 0;
        GetCtrlVal(arithmeticPanel, ring, &value);
        EXPECT_EQ(value, 1);
    }
}

// Multiplies two uint16 sets of the same shape and checks the new window's place, title, type,
// shape, data and history, and that the dialog closes, the first window's data is untouched and no
// message appears.
TEST_F(ArithmeticDialog, OkMakesANewWindowFromTheTwoImages)
{
    ImageSpace *a = OpenSet("a.ics", Ics_uint16, {5, 4, 3},
                            {{"labels", "x y z"}, {"extents", "1 2 3"}, {"author", "first"}});
    const int panelA = a->panel;
    const std::vector<uint16_t> dataA = Elements(a);
    const Pairs historyA = HistoryOf(a);
    ImageSpace *b = OpenSet("b.ics", Ics_uint16, {5, 4, 3},
                            {{"labels", "x y z"}, {"author", "second"}});
    const std::vector<uint16_t> dataB = Elements(b);
    ASSERT_NE(HistoryOf(b), historyA);

    Combine(1, 2, 2);

    ASSERT_EQ(Windows(), 3);
    const ImageSpace *product = GetCurrentImageSpace();
    EXPECT_EQ(GetCurrentImageSpaceIndex(), 3);
    EXPECT_EQ(std::string(product->title), "a.ics x b.ics");
    EXPECT_EQ(product->data.dataType, VAL_UNSIGNED_SHORT_INTEGER);
    EXPECT_EQ(std::vector<int>(product->data.dims, product->data.dims + 3),
              (std::vector<int>{5, 4, 3}));
    std::vector<uint16_t> expected(dataA.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        // The product is computed in int, and the cast keeps its low 16 bits; for example 300 x
        // 300 = 90000 becomes 90000 - 65536 = 24464, the wrapped value the new window must hold.
        expected[k] = uint16_t(dataA[k] * dataB[k]);
    }
    EXPECT_EQ(Elements(product), expected);
    EXPECT_EQ(HistoryOf(product), historyA);
    ExpectCanvasShowsItsPlane(product);
    EXPECT_FALSE(DialogShown());
    EXPECT_EQ(Elements(GetImageSpacePointerForPanelHandle(panelA)), dataA);
    EXPECT_TRUE(testlog::Messages().empty());
}

// Titles per operation: the "/" of a quotient is no folder separator, and a
// repeated title gains its "~".
TEST_F(ArithmeticDialog, TitleNamesBothImagesAndTheOperation)
{
    OpenU16("a.ics", 4, 2, 2, [](int x, int, int) { return x + 8; });
    OpenU16("b.ics", 4, 2, 2, [](int, int, int) { return 2; });
    const struct {
        int operation;
        const char *title;
    } cases[] = {{0, "a.ics + b.ics"}, {1, "a.ics - b.ics"}, {3, "a.ics / b.ics"},
                 {3, "a.ics / b.ics~"}};
    for (const auto &c : cases) {
        // The fourth case repeats the third's operation, so its title is already taken and must
        // come back with "~" appended.
        Combine(1, c.operation, 2);
        EXPECT_EQ(std::string(GetCurrentImageSpace()->title), c.title);
    }
    // The last result, (x + 8) / 2 for x from 0 to 3, is 8/2 = 4, 9/2 = 4, 10/2 = 5, 11/2 = 5,
    // repeated over 2 rows and 2 planes: 16 elements.
    EXPECT_EQ(Elements(GetCurrentImageSpace()), (std::vector<uint16_t>{4, 4, 5, 5, 4, 4, 5, 5,
                                                                       4, 4, 5, 5, 4, 4, 5, 5}));
}

TEST_F(ArithmeticDialog, SameWindowTwiceSubtractsToZeros)
{
    // 6 x 5 x 2 = 60 elements; subtracting a window from itself must give 60 zeros whatever the
    // values.
    OpenU16("a.ics", 6, 5, 2, [](int x, int y, int p) { return 1000 + x * y + p; });
    Combine(1, 1, 1);
    ASSERT_EQ(Windows(), 2);
    EXPECT_EQ(Elements(GetCurrentImageSpace()), std::vector<uint16_t>(60, 0));
}

// A long combined title is cut to the title's 255 bytes between characters.
TEST_F(ArithmeticDialog, LongTitlesAreCutBetweenCharacters)
{
    // File names of 199 bytes (the paths stay within the file dialog's 260).
    std::string longName;
    // 97 characters of two bytes each make 194 bytes; "a.ics" brings the name to 199.
    for (int i = 0; i < 97; ++i) longName += "\xC3\xA9";   // é
    const std::string first = longName + "a.ics";
    OpenU16(first, 3, 2, 2, [](int, int, int) { return 1; });
    OpenU16(longName + "b.ics", 3, 2, 2, [](int, int, int) { return 1; });

    Combine(1, 0, 2);

    // 199 + " + " leaves 53 bytes: 26 whole characters of the second title.
    std::string rest;
    // 255 - 199 - 3 = 53 bytes remain; 26 two-byte characters take 52, and the 53rd byte, which
    // would split a character, is dropped.
    for (int i = 0; i < 26; ++i) rest += "\xC3\xA9";
    EXPECT_EQ(std::string(GetCurrentImageSpace()->title), first + " + " + rest);
}

TEST_F(ArithmeticDialog, RefusesImagesThatDoNotMatch)
{
    const struct {
        const char *name;
        Ics_DataType type1, type2;
        std::vector<size_t> dims1, dims2;
        const char *message;
    } cases[] = {
        {"3 and 4 dimensions", Ics_uint16, Ics_uint16, {8, 8, 2}, {8, 8, 2, 2},
         "Images must have the same number of dimensions for arithmetic."},
        {"other size", Ics_uint16, Ics_uint16, {64, 64, 10}, {64, 64, 12},
         "The number of dimensions in the two images selected need to be identical."},
        {"other plane", Ics_uint16, Ics_uint16, {8, 4, 2}, {4, 8, 2},
         "The number of dimensions in the two images selected need to be identical."},
        {"short and float", Ics_sint16, Ics_real32, {8, 8, 2}, {8, 8, 2},
         "Images must have the same number of data format for arithmetic."},
    };
    for (const auto &c : cases) {
        // Every window is closed before each case, so ring positions 1 and 2 are the two files
        // opened next.
        while (Windows() > 0) {
            Choose(MAINMENU_FILE_CLOSEIMAGE);
        }
        const Pairs labels = {{"labels", c.dims1.size() == 3 ? "x y z" : "x y z t"}};
        OpenSet("one.ics", c.type1, c.dims1, labels);
        OpenSet("two.ics", c.type2, c.dims2,
                {{"labels", c.dims2.size() == 3 ? "x y z" : "x y z t"}});
        enginetest::ClearPopupLog();

        Choose(MAINMENU_PROCESSING_ARITHMETIC);
        Pick(1, 0, 2);
        ASSERT_EQ(enginetest::Commit(arithmeticPanel, ARITHMETIC_OK), 0);

        // A refusal logs exactly one Error popup with the case's text, opens no window and leaves
        // the dialog open for another choice.
        EXPECT_EQ(testlog::Messages(), std::vector<std::string>{std::string("Error|") + c.message})
            << c.name;
        EXPECT_EQ(Windows(), 2) << c.name;
        EXPECT_TRUE(DialogShown()) << c.name;
    }
}

// The dialog is not modal: OK reads the rings against the list as it is
// when pressed.
TEST_F(ArithmeticDialog, WindowClosedWhileTheDialogIsOpen)
{
    OpenU16("a.ics", 4, 2, 2, [](int, int, int) { return 9; });
    OpenU16("b.ics", 4, 2, 2, [](int, int, int) { return 2; });
    OpenU16("c.ics", 4, 2, 2, [](int, int, int) { return 3; });
    Choose(MAINMENU_PROCESSING_ARITHMETIC);
    Pick(2, 1, 3);
    enginetest::ClearPopupLog();

    // With only 2 windows left, ring value 3 names no window, so OK must refuse with the message
    // below.
    Choose(MAINMENU_FILE_CLOSEIMAGE);   // c.ics, the current window
    ASSERT_EQ(Windows(), 2);
    ASSERT_EQ(enginetest::Commit(arithmeticPanel, ARITHMETIC_OK), 0);
    EXPECT_EQ(testlog::Messages(),
              std::vector<std::string>{"Error|Error obtaining image for arithmetic."});
    EXPECT_EQ(Windows(), 2);

    // Position 2 is still b.ics: b - b.
    Pick(2, 1, 2);
    ASSERT_EQ(enginetest::Commit(arithmeticPanel, ARITHMETIC_OK), 0);
    ASSERT_EQ(Windows(), 3);
    EXPECT_EQ(std::string(GetCurrentImageSpace()->title), "b.ics - b.ics");
}

TEST_F(ArithmeticDialog, NoMemoryForTheResultLeavesEveryWindowAsItWas)
{
    // The test relies on a failed allocation being reported, so it is skipped where such a failure
    // ends the process.
    SKIP_WHERE_ALLOCATION_FAILURE_ABORTS();
    // Two 64 MB data sets.
    ImageSpace *a = OpenU16("a.ics", 4096, 4096, 2, [](int x, int, int) { return x; });
    const int panelA = a->panel;
    OpenU16("b.ics", 4096, 4096, 2, [](int, int y, int) { return y; });
    Choose(MAINMENU_PROCESSING_ARITHMETIC);
    Pick(1, 0, 2);
    enginetest::ClearPopupLog();
    {
        // The cap object exists only inside this block; cap.active() must be true, because without
        // a working cap the result could be allocated and the failure path would not run.
        AddressSpaceCap cap(16 << 20);
        ASSERT_TRUE(cap.active());
        ASSERT_EQ(enginetest::Commit(arithmeticPanel, ARITHMETIC_OK), 0);
    }
    const std::vector<std::string> messages = testlog::Messages();
    ASSERT_EQ(messages.size(), 2u);
    // rfind with position 0 can only match at the start, so this checks that the first message
    // begins with the prefix.
    EXPECT_EQ(messages[0].rfind("Memory Allocation Error|", 0), 0u);
    EXPECT_EQ(messages[1], "Error|Aritmetic could not be performed.");
    EXPECT_EQ(Windows(), 2);
    EXPECT_TRUE(DialogShown());
    const ImageSpace *after = GetImageSpacePointerForPanelHandle(panelA);
    ASSERT_NE(after, nullptr);
    // Element 4095 was written as 4095, so the first operand's data is still readable and
    // unchanged after the failed operation.
    EXPECT_EQ(static_cast<const uint16_t *>(after->data.data)[4095], 4095);
}

}  // namespace
