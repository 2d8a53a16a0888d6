// Common set-up of the ECW module's tests: the test stand-in for the SDK
// (loaded from this program's folder, as the module's loader does), its
// files, and image-object helpers.
#pragma once

#include "popup_messages.h"
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ecw_internal.h"
#include "ipi_loader.h"
#include "testhooks.h"
#include "testsdk.h"

namespace ecwtest {

inline std::string ProgramFolder()
{
    return std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
}

// The control record of one of the stand-in's libraries, loaded here first
// if need be (the module's loader then gets the same library).
template <typename Control>
Control *SdkControl(const char *library, const char *function)
{
    void *handle = dlopen((ProgramFolder() + library).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    auto get = reinterpret_cast<Control *(*)()>(dlsym(handle, function));
    return get ? get() : nullptr;
}

inline testsdk::ReadControl *ReadingControl()
{
    static testsdk::ReadControl *c =
        SdkControl<testsdk::ReadControl>("libNCSEcw.so", "TestSdkReadControl");
    return c;
}
inline testsdk::ReadControl &Reading() { return *ReadingControl(); }

inline testsdk::CompressControl *CompressionControl()
{
    static testsdk::CompressControl *c =
        SdkControl<testsdk::CompressControl>("libNCSEcwC.so", "TestSdkCompressControl");
    return c;
}
inline testsdk::CompressControl &Compression() { return *CompressionControl(); }

// A stand-in file: a pattern file when pixels is empty, else the pixels
// (for each line, for each band, width bytes).
inline void WriteFile(const std::string &path, uint32_t width, uint32_t height, uint32_t bands,
                      const std::vector<uint8_t> &pixels = {})
{
    std::ofstream out(path, std::ios::binary);
    out << testsdk::HeaderBytes({width, height, bands, pixels.empty() ? 1u : 0u});
    out.write(reinterpret_cast<const char *>(pixels.data()),
              static_cast<std::streamsize>(pixels.size()));
}

// A file the stand-in wrote: its header and pixels.
struct StoredFile {
    testsdk::Header header;
    std::vector<uint8_t> pixels;
    // Pixel x of line y in band b.
    uint8_t At(uint32_t x, uint32_t y, uint32_t b) const
    {
        return pixels[(size_t(y) * header.bands + b) * header.width + x];
    }
};

inline StoredFile ReadStored(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    StoredFile f;
    if (testsdk::ParseHeader(bytes.data(), bytes.size(), f.header)) {
        f.pixels.assign(bytes.begin() + testsdk::kHeaderBytes, bytes.end());
    }
    return f;
}

inline IPIImageInfo Info(IPIImageRef image)
{
    IPIImageInfo info{};
    EXPECT_EQ(IPI_GetImageInfo(image, &info), 0);
    return info;
}

// Pixel (x, y) of an image as raw bytes of its pixel size, read through the
// image's row stride.
inline const uint8_t *PixelBytes(const IPIImageInfo &info, int x, int y)
{
    return static_cast<const uint8_t *>(info.firstPixel) +
           (size_t(y) * info.pixelsPerLine + x) * info.bytesPerPixel;
}

// A new image of the type and size holding values (row by row), as float.
inline IPIImageRef MakeImage(int pixelType, int width, int height,
                             const std::vector<float> &values)
{
    IPIImageRef image = 0;
    EXPECT_EQ(IPI_Create(&image, pixelType, 0), 0);
    EXPECT_EQ(IPI_SetImageSize(image, width, height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(IPI_SetPixelValue(image, x, y, values[size_t(y) * width + x]), 0);
        }
    }
    return image;
}

}  // namespace ecwtest

class EcwTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        enginetest::Init();
        ipiLoaderSetLibraryFile(KALMIO_VISION_LIBRARY_FILE);
        imageio::ResetEcwState();
        ASSERT_NE(ecwtest::ReadingControl(), nullptr) << dlerror();
        ASSERT_NE(ecwtest::CompressionControl(), nullptr) << dlerror();
        ecwtest::Reading() = {};
        ecwtest::Compression() = {};
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char &c : name) {
            if (c == '/') c = '_';
        }
        folder_ = std::filesystem::temp_directory_path() /
                  ("kalmio-ecw-" + std::to_string(getpid()) + "-" + name);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        for (IPIImageRef image : images_) {
            if (image) IPI_Dispose(image);
        }
        imageio::ResetEcwState();
        std::filesystem::remove_all(folder_);
    }

    std::string Path(const std::string &name) const { return (folder_ / name).string(); }
    // The names in the test's folder, sorted.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string ReadBytes(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::vector<std::string> Messages() { return testlog::Messages(); }
    // An image that the test owns (disposed of at the end).
    IPIImageRef Keep(IPIImageRef image)
    {
        images_.push_back(image);
        return image;
    }

    std::filesystem::path folder_;
    std::vector<IPIImageRef> images_;
};
