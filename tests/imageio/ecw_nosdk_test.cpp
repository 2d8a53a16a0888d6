// ECW files without the ECW SDK (it is not installed beside this test
// program): opening gives the reader's error, saving fails quietly.
#include <filesystem>
#include <fstream>

#include "ecw.h"
#include "imageio_fixture.h"
#include "ipi_loader.h"

namespace {

using EcwWithoutSdkTest = ImageIOTest;

TEST_F(EcwWithoutSdkTest, OpeningFailsWithTheReadersMessage)
{
    // A three-byte file is enough for the open to be attempted.
    const auto path = std::filesystem::temp_directory_path() / "kalmio-nosdk.ecw";
    std::ofstream(path) << "ECW";
    IPIImageRef images[1] = {0};
    int nDims = -1, dims[2] = {-1, -1};
    // The reader returns -39 and leaves every output as it was: images[0] stays 0 and nDims stays
    // -1.
    EXPECT_EQ(TWN_readImageFromECWFile(path.c_str(), images, &nDims, dims), -39);
    EXPECT_EQ(images[0], 0);
    EXPECT_EQ(nDims, -1);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Error|Error 1 reading image file."});
    std::filesystem::remove(path);
}

TEST_F(EcwWithoutSdkTest, SavingFailsWithoutAMessageAndLeavesTheImageAlone)
{
    // The IPI calls that follow need the library file set first.
    ipiLoaderSetLibraryFile(KALMIO_VISION_LIBRARY_FILE);
    IPIImageRef image = 0;
    ASSERT_EQ(IPI_Create(&image, IPI_PIXEL_I16, 0), 0);
    ASSERT_EQ(IPI_SetImageSize(image, 4, 3), 0);
    ASSERT_EQ(IPI_SetPixelValue(image, 1, 1, 1000.0f), 0);
    const auto path = std::filesystem::temp_directory_path() / "kalmio-nosdk-save.ecw";
    double ratio = -1;
    // The save returns -1 and leaves ratio at -1, shows no popup and creates no file.
    EXPECT_EQ(TWN_saveImageToECSFile(path.c_str(), image, &ratio, nullptr), -1);
    EXPECT_EQ(ratio, -1);
    EXPECT_TRUE(enginetest::PopupLog().empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    IPIImageInfo info{};
    ASSERT_EQ(IPI_GetImageInfo(image, &info), 0);
    EXPECT_EQ(info.pixelType, IPI_PIXEL_I16);
    float v = 0;
    // The result of the read is not checked; only the value it delivers is.
    IPI_GetPixelValue(image, 1, 1, &v);
    EXPECT_EQ(v, 1000.0f);
    IPI_Dispose(image);
}

}  // namespace
