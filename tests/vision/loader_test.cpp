// The program's loader of the image-object library: found, missing, and
// missing one entry point. Each test runs in its own process, so each finds
// the loader untouched.
#include "ImageIO.h"
#include "ipi_loader.h"
#include "popup_messages.h"
#include "testhooks.h"
#include "vision_fixture.h"

namespace {

TEST(VisionLoader, FindsTheLibraryOnTheSearchPath)
{
    enginetest::Init();
    IPIImageRef images[3] = {0, 0, 0};
    ASSERT_EQ(SetUpStack(images, 3, IPI_PIXEL_I16), 0);
    for (IPIImageRef ref : images) {
        IPIImageInfo info{};
        ASSERT_EQ(IPI_GetImageInfo(ref, &info), 0);
        EXPECT_EQ(info.pixelType, IPI_PIXEL_I16);
        EXPECT_EQ(info.border, 0);
        IPI_Dispose(ref);
    }
    EXPECT_NE(IPI_Get_MO_STD3X3Ptr(), nullptr);
    EXPECT_TRUE(testlog::Messages().empty());
}

TEST(VisionLoader, HookNamesTheLibraryFile)
{
    ipiLoaderSetLibraryFile(KALMIO_VISION_LIBRARY);
    Img img;
    EXPECT_EQ(IPI_SetImageSize(img, 2, 2), 0);
}

TEST(VisionLoader, MissingLibraryFailsEveryCallWith1103)
{
    enginetest::Init();
    ipiLoaderSetLibraryFile("/nonexistent/libkalmio_vision.so");
    IPIImageRef ref = 55;
    EXPECT_EQ(IPI_Create(&ref, IPI_PIXEL_U8, 0), IPI_ERR_LIBRARY_MISSING);
    EXPECT_EQ(ref, 0);
    EXPECT_EQ(IPI_GetLastError("IPI_Create"), -1103);
    IPIImageInfo info{};
    EXPECT_EQ(IPI_GetImageInfo(1, &info), -1103);
    IPIFileInfo file{};
    EXPECT_EQ(IPI_GetFileInfo("/tmp/x.bmp", &file), -1103);
    EXPECT_EQ(IPI_Get_MO_STD3X3Ptr(), nullptr);
    EXPECT_EQ(IPI_GetLastError(nullptr), -1103);

    // The stack helper reports the loader's code in its message.
    IPIImageRef images[2] = {77, 77};
    EXPECT_EQ(SetUpStack(images, 2, IPI_PIXEL_U8), -1);
    EXPECT_EQ(images[0], 0);
    EXPECT_EQ(images[1], 77);
    EXPECT_EQ(testlog::Messages(), std::vector<std::string>{"Error|Error -1103 in setting up image stack."});
}

TEST(VisionLoader, MissingEntryPointFailsThatCallWith1104)
{
    ipiLoaderSetLibraryFile(KALMIO_VISION_PARTIAL_LIBRARY);
    Img img;
    EXPECT_EQ(IPI_SetImageSize(img, 3, 1), 0);
    IPIFileInfo file{};
    EXPECT_EQ(IPI_GetFileInfo("/tmp/x.bmp", &file), IPI_ERR_ENTRY_MISSING);
    EXPECT_EQ(IPI_GetLastError("IPI_GetFileInfo"), -1104);
    EXPECT_EQ(IPI_GetLastError(nullptr), -1104);
    // Other calls and their errors still come from the library.
    EXPECT_EQ(IPI_Dispose(-4), IPI_ERR_NOT_IMAGE);
    EXPECT_EQ(IPI_GetLastError("IPI_Dispose"), IPI_ERR_NOT_IMAGE);
    EXPECT_EQ(IPI_GetLastError(nullptr), IPI_ERR_NOT_IMAGE);
    // The latest failure of any call is the loader's again; a success
    // changes nothing.
    EXPECT_EQ(IPI_GetFileInfo("/tmp/x.bmp", &file), -1104);
    EXPECT_EQ(IPI_SetImageSize(img, 1, 1), 0);
    EXPECT_EQ(IPI_GetLastError(""), -1104);
    EXPECT_EQ(IPI_GetLastError("IPI_Dispose"), IPI_ERR_NOT_IMAGE);
}

TEST(VisionLoader, StackHelperRefusesWhenTheLibraryRefuses)
{
    enginetest::Init();
    IPIImageRef images[2] = {0, 0};
    EXPECT_EQ(SetUpStack(images, 2, 17), -1);
    EXPECT_EQ(images[0], 0);
    EXPECT_EQ(testlog::Messages(), std::vector<std::string>{"Error|Error -201 in setting up image stack."});
}

TEST(VisionLoader, SpaceOnDiskForAnImage)
{
    Img img(IPI_PIXEL_I16);
    ASSERT_EQ(IPI_SetImageSize(img, 100, 100), 0);
    EXPECT_EQ(TWN_okSpaceOnDisk(img.info(), "/tmp/x.tif"), 1);
    IPIImageInfo huge = img.info();
    huge.width = huge.height = 1 << 30;
    huge.bytesPerPixel = 8;
    EXPECT_EQ(TWN_okSpaceOnDisk(huge, "/tmp/x.tif"), 0);
}

}  // namespace
