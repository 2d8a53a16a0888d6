// Picture buttons: the image their resource names, read from beside the
// program, or their label when there is none to show.
#include "ui_support.h"

#include "HYB_Panel.h"
#include "internal/ui.h"
#include "internal/uiresource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QToolButton>

#include <string>

namespace {

QToolButton *Button(int panel, int control)
{
    engine::ui::Control *c = engine::ui::FindControl(panel, control);
    return c ? qobject_cast<QToolButton *>(c->widget.data()) : nullptr;
}

// What the button shows: the colour in the middle of its image, or 0 and
// its label.
struct Shown {
    QRgb colour;
    QString text;
    bool operator==(const Shown &) const = default;
};

Shown Showing(QToolButton *b)
{
    if (b->toolButtonStyle() == Qt::ToolButtonTextOnly) {
        EXPECT_TRUE(b->icon().isNull());
        return {0, b->text()};
    }
    EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_FALSE(b->icon().isNull());
    return {b->icon().pixmap(b->iconSize()).toImage().pixel(12, 12) | 0xFF000000u, {}};
}

std::ostream &operator<<(std::ostream &os, const Shown &s)
{
    return os << std::hex << s.colour << std::dec << " \"" << s.text.toStdString() << "\"";
}

QImage Filled(QColor colour)
{
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Runs from another folder than the program's, so that paths relative to
// the program's folder are not found by chance.
class PictureButtons : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(elsewhere.isValid());
        ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    }
    void TearDown() override
    {
        QDir::setCurrent(before);
        UiTest::TearDown();
    }
    const QString before = QDir::currentPath();
    QTemporaryDir elsewhere;
};

TEST_F(PictureButtons, ShowTheImageTheirResourceNamesOrElseTheirLabel)
{
    // One image beside the program, named from the program's folder; one
    // elsewhere, named by its full path; a file that is no image.
    const QDir program(QCoreApplication::applicationDirPath());
    QTemporaryDir beside(program.filePath("images-XXXXXX"));
    ASSERT_TRUE(beside.isValid());
    ASSERT_TRUE(Filled(Qt::red).save(beside.filePath("red.png")));
    ASSERT_TRUE(Filled(Qt::green).save(elsewhere.filePath("green.ico")));
    QFile broken(beside.filePath("broken.ico"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly) && broken.write("not an image") > 0);
    broken.close();
    auto control = [](int id, const char *label, const QString &image) {
        std::string text = "  control P_" + std::to_string(id) + " " + std::to_string(id) +
                           " picture_button\n    label \"" + label + "\"\n";
        if (!image.isEmpty()) text += "    image \"" + image.toStdString() + "\"\n";
        return text + "  end\n";
    };
    static std::string text;
    text = "panel P 1\n" + control(1, "__Red", program.relativeFilePath(beside.filePath("red.png"))) +
           control(2, "Green", elsewhere.filePath("green.ico")) + control(3, "Missing", "no/such/image.ico") +
           control(4, "Broken", program.relativeFilePath(broken.fileName())) + control(5, "None", {}) + "end\n";
    static const engine::UirCallback none[] = {{nullptr, nullptr, nullptr, nullptr}};
    engine::RegisterUirFile("picture_test.uir", text.c_str(), none);
    const int panel = LoadPanel(0, "picture_test.uir", 1);
    ASSERT_GT(panel, 0);
    const Shown expected[] = {{qRgb(255, 0, 0), {}}, {qRgb(0, 255, 0), {}}, {0, "Missing"}, {0, "Broken"},
                              {0, "None"}};
    for (int id = 1; id <= 5; ++id) {
        QToolButton *b = Button(panel, id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(Showing(b), expected[id - 1]) << "button " << id;
    }
    EXPECT_EQ(Button(panel, 1)->toolTip(), "__Red");
    // A bitmap set from code replaces the image; none brings the label back.
    ASSERT_EQ(SetCtrlBitmap(panel, 1, 0, 0), 0);
    EXPECT_EQ(Showing(Button(panel, 1)), (Shown{0, "&Red"}));
    const unsigned char blue[24 * 24 * 3] = {};
    int bitmap = 0;
    ASSERT_EQ(NewBitmap(-1, 24, 24, 24, nullptr, blue, nullptr, &bitmap), 0);
    ASSERT_EQ(SetCtrlBitmap(panel, 3, 0, bitmap), 0);
    EXPECT_EQ(Showing(Button(panel, 3)), (Shown{qRgb(0, 0, 0), {}}));
}

TEST_F(PictureButtons, TheImageWindowsPlaybackButtonsShowTheProgramsImages)
{
    const int panel = LoadPanel(0, "HYB_Panel.uir", HYB_PANEL);
    ASSERT_GT(panel, 0);
    std::vector<QImage> images;
    for (int id : {HYB_PANEL_PLAY_BUTTON, HYB_PANEL_STOP_BUTTON, HYB_PANEL_REPEAT_BUTTON}) {
        QToolButton *b = Button(panel, id);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly) << b->toolTip().toStdString();
        images.push_back(b->icon().pixmap(24, 24).toImage());
        EXPECT_EQ(images.back().size(), QSize(24, 24));
    }
    EXPECT_NE(images[0], images[1]);
    EXPECT_NE(images[1], images[2]);
    EXPECT_NE(images[0], images[2]);
}

}  // namespace
