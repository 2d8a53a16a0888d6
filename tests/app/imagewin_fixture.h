// Shared set-up of the image-window tests: the program started as a user
// starts it, ICS files written for the test and opened through Open ICS
// File, and what the canvas of an image window should show.
#pragma once

#include "shell_fixture.h"

#include "HYB_Funcs.h"
#include "HYB_Panel.h"
#include "ImageSpace.h"
#include "MultiDimData.h"
#include "MultiDimData_internal.h"
#include "ics_fixtures.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

class ImageWindowTest : public ShellTest {
protected:
    icsfixture::TempDir dir;

    // The windows go as the program closes them, with all they own.
    void TearDown() override
    {
        CloseAllWorkSpaces();
        ShellTest::TearDown();
    }

    // An unsigned 16-bit ICS file whose element at (x, y) of the plane with
    // indexes (i2, i3, ...) is value(x, y, plane number in file order).
    std::string WriteU16(const std::string &name, std::vector<size_t> dims,
                         const std::function<int(int x, int y, int plane)> &value)
    {
        icsfixture::IcsSpec spec;
        spec.type = Ics_uint16;
        spec.dims = dims;
        size_t planes = 1;
        for (size_t k = 2; k < dims.size(); ++k) {
            planes *= dims[k];
        }
        const size_t w = dims[0];
        const size_t h = dims.size() > 1 ? dims[1] : 1;
        std::vector<uint16_t> data;
        for (size_t p = 0; p < planes; ++p) {
            for (size_t y = 0; y < h; ++y) {
                for (size_t x = 0; x < w; ++x) {
                    data.push_back(static_cast<uint16_t>(value(int(x), int(y), int(p))));
                }
            }
        }
        spec.data.resize(data.size() * 2);
        std::memcpy(spec.data.data(), data.data(), spec.data.size());
        const std::string path = dir.File(name);
        EXPECT_EQ(icsfixture::WriteIcs(path, spec), IcsErr_Ok);
        return path;
    }

    // Opens a file through File > Open ICS File with the dialog answered;
    // the new window is the current one.
    ImageSpace *Open(const std::string &path)
    {
        const int before = GetCurrentWorkSpace()->nImageSpaces;
        enginetest::AnswerFileSelect(path, 1);
        enginetest::ChooseMenuItem(Bar(currentWorkSpace), MAINMENU_FILE_OPENIMAGE);
        EXPECT_EQ(GetCurrentWorkSpace()->nImageSpaces, before + 1) << "not opened: " << path;
        return GetCurrentImageSpace();
    }

    void Choose(int item) { enginetest::ChooseMenuItem(Bar(currentWorkSpace), item); }

    static int Ctrl(int panel, int control, int attribute)
    {
        int value = -12345;
        GetCtrlAttribute(panel, control, attribute, &value);
        return value;
    }

    // The byte the display gives a value (the float formula).
    static uint8_t Byte(float v, float min, float max)
    {
        if (max != 0.0f && max == min) {
            return v < min ? 0 : 255;
        }
        const float scale = max == 0.0f ? 1.0f : 255.0f / (max - min);
        const float p = scale * (v - min);
        return p < 0.0f ? 0 : (p > 255.0f || std::isnan(p)) ? 255 : static_cast<uint8_t>(p);
    }

    // Checks every canvas pixel against the window's field of view of the
    // plane stretched over the canvas (nearest neighbour: canvas column x
    // shows column left + floor((x + 0.5) * width / canvas width)), each
    // image pixel a grey of its display byte. pixel(x, y) gives the value.
    static void ExpectCanvasShows(const ImageSpace *is,
                                  const std::function<double(int, int)> &value)
    {
        const int cW = Ctrl(is->panel, HYB_PANEL_CANVAS, ATTR_WIDTH);
        const int cH = Ctrl(is->panel, HYB_PANEL_CANVAS, ATTR_HEIGHT);
        const Rect f = is->fov;
        int wrong = 0;
        for (int y = 0; y < cH && wrong < 5; ++y) {
            for (int x = 0; x < cW && wrong < 5; ++x) {
                const int sx = f.left + std::min<int>((2LL * x + 1) * f.width / (2LL * cW),
                                                      f.width - 1);
                const int sy = f.top + std::min<int>((2LL * y + 1) * f.height / (2LL * cH),
                                                     f.height - 1);
                const int expected =
                    Byte(static_cast<float>(value(sx, sy)), is->minVal, is->maxVal) * 0x010101;
                int colour = -1;
                CanvasGetPixel(is->panel, HYB_PANEL_CANVAS, x, y, &colour);
                if (colour != expected) {
                    ADD_FAILURE() << "canvas pixel (" << x << ", " << y << ") shows " << std::hex
                                  << colour << ", expected " << expected << std::dec
                                  << " from image pixel (" << sx << ", " << sy << ")";
                    ++wrong;
                }
            }
        }
    }

    // The same for the plane of the window's own data set at its indexes
    // (each value read in its type; as a double it converts to the same
    // float as the type itself does).
    static void ExpectCanvasShowsItsPlane(const ImageSpace *is)
    {
        const MdData &d = is->data;
        const void *plane = GetCurrent2DImageDataPtr(&d);
        ASSERT_NE(plane, nullptr);
        ExpectCanvasShows(is, [&](int x, int y) {
            const size_t i = static_cast<size_t>(y) * d.dims[0] + x;
            double v = 0;
            EXPECT_TRUE(WithElementType(d.dataType, [&](auto t) {
                v = static_cast<double>(static_cast<const typename decltype(t)::type *>(plane)[i]);
            }));
            return v;
        });
    }
};
