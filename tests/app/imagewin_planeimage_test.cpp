// The display image of one plane: grey, colour from three planes, the sum
// over one dimension, and the index array left as it was.
#include "MultiDimData.h"
#include "testhooks.h"
#include "userint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A record holding a new unsigned char data set whose element at (x, y) of
// the plane with indexes i2.. is value(x, y, i2, i3).
class ImagewinPlaneImage : public ::testing::Test {
protected:
    void SetUp() override { enginetest::Init(); }
    void TearDown() override
    {
        std::free(is.data.data);
        enginetest::Reset();
    }

    template <typename F>
    void Make(int nDims, std::vector<int> sizes, F value)
    {
        int dims[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        for (size_t k = 0; k < sizes.size(); ++k) {
            dims[k] = sizes[k];
        }
        ASSERT_EQ(SetupNewMdData(VAL_UNSIGNED_CHAR, nDims, dims, &is.data), 0);
        auto *p = static_cast<uint8_t *>(is.data.data);
        size_t i = 0;
        for (int i3 = 0; i3 < dims[3]; ++i3) {
            for (int i2 = 0; i2 < dims[2]; ++i2) {
                for (int y = 0; y < dims[1]; ++y) {
                    for (int x = 0; x < dims[0]; ++x) {
                        p[i++] = static_cast<uint8_t>(value(x, y, i2, i3));
                    }
                }
            }
        }
        is.minVal = 0;
        is.maxVal = 255;
        is.minIntensity = -1;
        is.maxIntensity = -1;
    }

    // The plane image for the record's own indexes (plane -1), checking
    // that they come back unchanged.
    std::vector<uint8_t> Image(int plane = -1)
    {
        int before[8];
        std::memcpy(before, is.data.indexes, sizeof before);
        unsigned char *out = nullptr;
        EXPECT_EQ(Get2DPlaneImage(&is, plane, &out, is.data.indexes), 0);
        EXPECT_EQ(std::memcmp(before, is.data.indexes, sizeof before), 0) << "indexes changed";
        const size_t n = static_cast<size_t>(is.data.dims[0]) * is.data.dims[1] *
                         (is.colourOn == 1 ? 3 : 1);
        std::vector<uint8_t> image(out, out + n);
        std::free(out);
        return image;
    }

    ImageSpace is{};
};

using Bytes = std::vector<uint8_t>;

}  // namespace

TEST_F(ImagewinPlaneImage, GreyPlaneOfTheIndexesOrOfAGivenPlane)
{
    Make(3, {3, 2, 4}, [](int x, int y, int z, int) { return 100 * z + 10 * y + x; });
    is.data.indexes[2] = 1;
    EXPECT_EQ(Image(), (Bytes{100, 101, 102, 110, 111, 112}));
    // An export names its plane; the window's own stays where it is.
    EXPECT_EQ(Image(2), (Bytes{200, 201, 202, 210, 211, 212}));
    is.minVal = 100;
    is.maxVal = 110;
    EXPECT_EQ(Image(), (Bytes{0, 25, 51, 255, 255, 255}));
    // A plane the data set does not have is black.
    EXPECT_EQ(Image(7), (Bytes(6, 0)));
}

// Three bytes per pixel from the planes redPlane, greenPlane and bluePlane
// of the colour dimension, first channel first.
TEST_F(ImagewinPlaneImage, ColourPlanesInByteOrder)
{
    Make(3, {2, 2, 3}, [](int, int, int z, int) { return z + 1; });
    is.colourOn = 1;
    is.colourDim = 2;
    is.redPlane = 0;
    is.greenPlane = 1;
    is.bluePlane = 2;
    EXPECT_EQ(Image(), (Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
    is.redPlane = 2;
    is.bluePlane = 0;
    EXPECT_EQ(Image(), (Bytes{3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1}));
    // A plane past the end of the colour dimension leaves its channel
    // black, the others as they are.
    is.greenPlane = 5;
    EXPECT_EQ(Image(), (Bytes{3, 0, 1, 3, 0, 1, 3, 0, 1, 3, 0, 1}));
    // Colour "planes" along x are no planes: black, nothing read.
    is.colourDim = 0;
    EXPECT_EQ(Image(), (Bytes(12, 0)));
}

// The sum over one dimension, its range taken from the first sum drawn and
// kept for later draws of other planes until it is reset.
TEST_F(ImagewinPlaneImage, IntensityRangeFromTheFirstSum)
{
    // Sums over dimension 3 at dimension-4 index t: 3 x + 3 + 3 t.
    Make(4, {2, 2, 3, 2}, [](int x, int, int z, int t) { return x + z + t; });
    is.intensityOn = 1;
    is.intensityDim = 2;
    const Bytes first = Image();
    EXPECT_EQ(is.minIntensity, 3.0f);
    EXPECT_EQ(is.maxIntensity, 6.0f);
    EXPECT_EQ(first, (Bytes{0, 255, 0, 255}));
    is.data.indexes[3] = 1;   // sums 6 and 9
    EXPECT_EQ(Image(), (Bytes{255, 255, 255, 255}));
    EXPECT_EQ(is.maxIntensity, 6.0f);
    is.maxIntensity = -1.0f;   // reset: the next sum sets the range again
    EXPECT_EQ(Image(), (Bytes{0, 255, 0, 255}));
    EXPECT_EQ(is.minIntensity, 6.0f);
    EXPECT_EQ(is.maxIntensity, 9.0f);
}

// Colour along one dimension and the sum along another: each colour plane
// is summed.
TEST_F(ImagewinPlaneImage, ColourPlanesOfSums)
{
    Make(4, {1, 1, 2, 3}, [](int, int, int z, int t) { return 10 * t + z; });
    is.colourOn = 1;
    is.colourDim = 3;
    is.redPlane = 2;
    is.greenPlane = 1;
    is.bluePlane = 0;
    is.intensityOn = 1;
    is.intensityDim = 2;
    is.minIntensity = 0;
    is.maxIntensity = 255;
    EXPECT_EQ(Image(), (Bytes{41, 21, 1}));
}
