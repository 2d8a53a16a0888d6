// Common set-up of the image-stack tests: images made from pixel values and
// read back, files in a temporary folder, and the images a test owns.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "ImageIO_stacks.h"
#include "ipi_loader.h"
#include "ics_fixtures.h"
#include "imageio_fixture.h"

namespace stacktest {

using Bytes = std::vector<unsigned char>;

inline Bytes ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline bool Exists(const std::string &path)
{
    return std::ifstream(path).good();
}

// Pixel values of an image as elements of arrayType (U8, I16, SGL images).
template <typename T>
std::vector<T> Pixels(IPIImageRef image, int arrayType)
{
    IPIImageInfo info{};
    if (IPI_GetImageInfo(image, &info) != 0) {
        return {};
    }
    std::vector<T> out(size_t(info.width) * size_t(info.height));
    IPI_ImageToArray(image, {0, 0, IPI_FULL, IPI_FULL}, arrayType, out.data(), nullptr, nullptr);
    return out;
}

inline IPIImageInfo Info(IPIImageRef image)
{
    IPIImageInfo info{};
    EXPECT_EQ(IPI_GetImageInfo(image, &info), 0);
    return info;
}

// An RGB image's pixels as 0x00RRGGBB, row by row.
inline std::vector<uint32_t> Colours(IPIImageRef image)
{
    const IPIImageInfo info = Info(image);
    std::vector<uint32_t> out;
    for (int y = 0; y < info.height; ++y) {
        const auto *row = static_cast<const unsigned char *>(info.firstPixel) +
                          size_t(y) * size_t(info.pixelsPerLine) * 4;
        for (int x = 0; x < info.width; ++x) {
            const unsigned char *p = row + 4 * x;
            out.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
    }
    return out;
}

// Base of the stack tests: a temporary folder, and every image a test makes
// or receives disposed of at the end.
class StackTest : public ImageIOTest {
protected:
    void SetUp() override
    {
        ipiLoaderSetLibraryFile(KALMIO_VISION_LIBRARY);
        ImageIOTest::SetUp();
    }

    void TearDown() override
    {
        for (IPIImageRef image : owned_) {
            if (image != 0) {
                IPI_Dispose(image);
            }
        }
        ImageIOTest::TearDown();
    }

    std::string File(const std::string &name) const { return dir_.File(name); }
    std::vector<std::string> Entries() const { return dir_.Entries(); }

    // Takes the images of a stack (0 entries are skipped).
    void Own(const IPIImageRef *images, int n)
    {
        for (int i = 0; i < n; ++i) {
            owned_.push_back(images[i]);
        }
    }

    // An image of the pixel type holding values (elements of arrayType).
    template <typename T>
    IPIImageRef Image(int pixelType, int width, int height, const std::vector<T> &values,
                      int arrayType)
    {
        IPIImageRef image = 0;
        EXPECT_EQ(IPI_Create(&image, pixelType, 0), 0);
        owned_.push_back(image);
        EXPECT_EQ(IPI_ArrayToImage(image, arrayType, values.data(), width, height), 0);
        return image;
    }

    // A U8 image whose pixel (x, y) is (x + 3y + seed) mod 256.
    IPIImageRef Ramp8(int width, int height, int seed = 0)
    {
        std::vector<unsigned char> v;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) v.push_back(static_cast<unsigned char>(x + 3 * y + seed));
        return Image(IPI_PIXEL_U8, width, height, v, IPI_ARRAY_UNSIGNED_CHAR);
    }

    // An RGB image of 0x00RRGGBB pixels, row by row.
    IPIImageRef Colour(int width, int height, const std::vector<uint32_t> &rgb)
    {
        std::vector<unsigned char> bgrx;
        for (uint32_t c : rgb) {
            bgrx.insert(bgrx.end(), {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                                     static_cast<unsigned char>(c >> 16), 0});
        }
        IPIImageRef image = 0;
        EXPECT_EQ(IPI_Create(&image, IPI_PIXEL_RGB32, 0), 0);
        owned_.push_back(image);
        EXPECT_EQ(IPI_ArrayToColorImage(image, bgrx.data(), width, height), 0);
        return image;
    }

    IPIImageRef Empty(int pixelType)
    {
        IPIImageRef image = 0;
        EXPECT_EQ(IPI_Create(&image, pixelType, 0), 0);
        owned_.push_back(image);
        return image;
    }

    icsfixture::TempDir dir_;
    std::vector<IPIImageRef> owned_;
};

}  // namespace stacktest
