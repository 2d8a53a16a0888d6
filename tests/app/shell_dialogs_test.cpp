// The dialog windows as the resource files lay them out: no control or
// caption of a dialog lies partly over another one, so that nothing is
// hidden behind a button (a frame around controls holds them wholly).
#include "shell_fixture.h"

#include "HYB_Panel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QWidget>

namespace {

// Checks that the dialogs laid out in the resource files have no overlapping controls. Each listed
// dialog is loaded, shown and matched by its title to a visible Qt top-level window. Every pair of
// that window's visible direct children must then either not intersect or have one rectangle hold
// the other. Describe names a widget in a failure message by its class name, plus its text when it
// is a label or button.
std::string Describe(const QWidget *w)
{
    std::string text;
    if (auto *label = qobject_cast<const QLabel *>(w)) {
        text = label->text().toStdString();
    } else if (auto *button = qobject_cast<const QAbstractButton *>(w)) {
        text = button->text().toStdString();
    }
    return std::string(w->metaObject()->className()) + " \"" + text + "\"";
}

// Returns the first visible top-level widget whose title matches exactly, or nullptr, so a hidden
// window with the same title is never picked.
QWidget *WindowTitled(const std::string &title)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle().toStdString() == title) {
            return w;
        }
    }
    return nullptr;
}

TEST_F(ShellTest, DialogControlsLieSideBySide)
{
    const struct {
        const char *file;
        int id;
    } dialogs[] = {
        {"Kalmio_ui.uir", RENAME},     {"Kalmio_ui.uir", AVI_OPTION}, {"Kalmio_ui.uir", MOVIE_WAIT},
        {"Kalmio_ui.uir", ARITHMETIC}, {"Kalmio_ui.uir", HISTOGRAM},  {"Kalmio_ui.uir", INFO},
        {"HYB_Panel.uir", COLORPANEL}, {"HYB_Panel.uir", EXTRACTOR},
    };
    for (const auto &d : dialogs) {
        const int panel = LoadPanel(0, d.file, d.id);
        ASSERT_GT(panel, 0) << d.file << " " << d.id;
        DisplayPanel(panel);
        const std::string title = Title(panel);
        SCOPED_TRACE(title);
        // The title read from the panel is the only link between the panel handle and its Qt
        // window.
        QWidget *window = WindowTitled(title);
        ASSERT_NE(window, nullptr);
        std::vector<QWidget *> shown;
        // Only direct children are compared, so controls whose parent is another widget are not
        // checked against each other here.
        for (QWidget *w : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (w->isVisible()) {
                shown.push_back(w);
            }
        }
        // At least two controls are needed for the pair loop below to test anything.
        ASSERT_GT(shown.size(), 1u);
        for (size_t i = 0; i < shown.size(); ++i) {
            for (size_t k = i + 1; k < shown.size(); ++k) {
                const QRect a = shown[i]->geometry();
                const QRect b = shown[k]->geometry();
                // Containment either way passes, and QRect edges are inclusive: with a at x 0 to
                // 49 (width 50), b starting at x 50 passes, while b starting at x 49 fails.
                const bool nested = a.contains(b) || b.contains(a);
                EXPECT_TRUE(nested || !a.intersects(b))
                    << Describe(shown[i]) << " and " << Describe(shown[k]) << " overlap";
            }
        }
        // Discarding each dialog before the next is loaded keeps it from staying visible during
        // the next title look-up.
        DiscardPanel(panel);
    }
}

}  // namespace
