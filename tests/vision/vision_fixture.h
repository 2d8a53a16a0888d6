// Helpers of the image-object library's tests: images that dispose of
// themselves, filling and reading pixels, temporary files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ipi.h"

// An image created through the program's loader, disposed at the end of
// the scope.
class Img {
public:
    explicit Img(int type = IPI_PIXEL_U8, int border = 0)
    {
        EXPECT_EQ(IPI_Create(&ref_, type, border), 0);
        EXPECT_NE(ref_, 0);
    }
    ~Img()
    {
        if (ref_) IPI_Dispose(ref_);
    }
    Img(const Img &) = delete;
    Img &operator=(const Img &) = delete;
    operator IPIImageRef() const { return ref_; }

    IPIImageInfo info() const
    {
        IPIImageInfo i{};
        EXPECT_EQ(IPI_GetImageInfo(ref_, &i), 0);
        return i;
    }
    float at(int x, int y) const
    {
        float v = -12345;
        EXPECT_EQ(IPI_GetPixelValue(ref_, x, y, &v), 0);
        return v;
    }

private:
    IPIImageRef ref_ = 0;
};

// Fills a U8 image of width x height with the given values, row by row.
inline void FillU8(IPIImageRef img, int width, int height, const std::vector<uint8_t> &values)
{
    ASSERT_EQ(values.size(), static_cast<size_t>(width) * height);
    ASSERT_EQ(IPI_ArrayToImage(img, IPI_ARRAY_UNSIGNED_CHAR, values.data(), width, height), 0);
}

// Every pixel of a scalar image, row by row, as floats.
inline std::vector<float> Pixels(IPIImageRef img)
{
    IPIImageInfo i{};
    EXPECT_EQ(IPI_GetImageInfo(img, &i), 0);
    std::vector<float> out(static_cast<size_t>(i.width) * i.height);
    if (!out.empty())
        EXPECT_EQ(IPI_ImageToArray(img, IPIRect{0, 0, IPI_FULL, IPI_FULL}, IPI_ARRAY_FLOAT, out.data(),
                                   nullptr, nullptr),
                  0);
    return out;
}

// Every pixel of an RGB32 image as 0x00RRGGBB.
inline std::vector<int> Colours(IPIImageRef img)
{
    IPIImageInfo i{};
    EXPECT_EQ(IPI_GetImageInfo(img, &i), 0);
    std::vector<int> out;
    for (int y = 0; y < i.height; ++y)
        for (int x = 0; x < i.width; ++x) {
            float v = 0;
            EXPECT_EQ(IPI_GetPixelValue(img, x, y, &v), 0);
            out.push_back(static_cast<int>(v));
        }
    return out;
}

// A temporary folder removed at the end of the test.
class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/kalmio-vision-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    const std::string &path() const { return path_; }
    // Names of the files in the folder.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> out;
        for (const auto &e : std::filesystem::directory_iterator(path_)) out.push_back(e.path().filename());
        return out;
    }

private:
    std::string path_;
};

inline std::vector<uint8_t> ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
