// What the memory rule costs on small pictures, where a reading of the
// memory figure would weigh most beside the work:
//
// - making and copying 2000 pictures of 64 x 64 bytes (IPI_Create,
//   IPI_ArrayToImage, IPI_Create, IPI_Copy), against the bare allocation:
//   calloc and memcpy of the same bytes, as many times;
// - reading an ICS stack of 2000 planes of 64 x 64 bytes into images,
//   against libics reading the file into a block and each plane copied into
//   a calloc'd block of its own;
// - reading 2000 JPEG files of 64 x 64 colour pixels, against libjpeg
//   decoding each into a malloc'd block.
//
// Work and baseline are timed in turns in the same iterations; the files are
// written before anything is timed. Goals (median): 5 for the pictures, 2 for
// the stack and the JPEG files.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <libics.h>

#include "ImageIO.h"
#include "bench_ratio.h"
#include "ipi.h"
#include "jpg.h"
#include "testhooks.h"

namespace {

constexpr int kSide = 64;
constexpr size_t kPlane = size_t(kSide) * kSide;
constexpr int kCount = 2000;

const char kPictures[] = "2000 pictures made and copied";
const char kStack[] = "ICS stack of 2000 planes";
const char kJpeg[] = "2000 JPEG files";

std::vector<uint8_t> Pattern(size_t bytes)
{
    std::vector<uint8_t> p(bytes);
    for (size_t i = 0; i < bytes; ++i) p[i] = uint8_t((i * 7 + i / 64 * 3) & 0xFF);
    return p;
}

const std::string &Folder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/kalmio-bench-memory-XXXXXX";
        return std::string(mkdtemp(pattern) ? pattern : "/tmp");
    }();
    return folder;
}

std::string StackFile()
{
    return Folder() + "/stack.ics";
}

std::string JpegFile(int i)
{
    return Folder() + "/picture" + std::to_string(i) + ".jpg";
}

void WriteFiles()
{
    std::vector<uint8_t> planes = Pattern(kPlane * kCount);
    ICS *ics = nullptr;
    const size_t dims[3] = {kSide, kSide, kCount};
    if (IcsOpen(&ics, StackFile().c_str(), "w2") != IcsErr_Ok ||
        IcsSetLayout(ics, Ics_uint8, 3, dims) != IcsErr_Ok ||
        IcsSetData(ics, planes.data(), planes.size()) != IcsErr_Ok || IcsClose(ics) != IcsErr_Ok) {
        std::fprintf(stderr, "cannot write %s\n", StackFile().c_str());
        std::exit(1);
    }
    std::vector<uint8_t> colour = Pattern(kPlane * 3);
    for (int i = 0; i < kCount; ++i) {
        colour[0] = uint8_t(i);
        if (Jpg_SaveBitmapToFile(colour.data(), kSide * 3, 24, kSide, kSide, JpegFile(i).data(), 90) != 0) {
            std::fprintf(stderr, "cannot write %s\n", JpegFile(i).c_str());
            std::exit(1);
        }
    }
}

double Seconds(const std::function<void()> &f)
{
    const auto start = kbench::Clock::now();
    f();
    return kbench::Since(start);
}

// Times work against baseline in turns, once each before timing.
void Compare(benchmark::State &state, const std::string &name, const std::function<void()> &work,
             const std::function<void()> &baseline)
{
    work();
    baseline();
    double workTime = 0, baseTime = 0;
    for (auto _ : state) {
        baseTime += Seconds(baseline);
        workTime += Seconds(work);
    }
    kbench::Record(state, name, workTime);
    kbench::Record(state, name + " baseline", baseTime);
}

void BM_SmallPictures(benchmark::State &state)
{
    const std::vector<uint8_t> pattern = Pattern(kPlane);
    std::vector<IPIImageRef> images(2 * kCount);
    std::vector<uint8_t *> blocks(2 * kCount);
    Compare(
        state, kPictures,
        [&] {
            for (int i = 0; i < kCount; ++i) {
                IPIImageRef &src = images[2 * i], &dst = images[2 * i + 1];
                IPI_Create(&src, IPI_PIXEL_U8, 0);
                IPI_ArrayToImage(src, IPI_ARRAY_UNSIGNED_CHAR, pattern.data(), kSide, kSide);
                IPI_Create(&dst, IPI_PIXEL_U8, 0);
                IPI_Copy(src, dst);
            }
            for (IPIImageRef image : images) IPI_Dispose(image);
        },
        [&] {
            for (int i = 0; i < kCount; ++i) {
                uint8_t *&src = blocks[2 * i], *&dst = blocks[2 * i + 1];
                src = static_cast<uint8_t *>(std::calloc(kPlane, 1));
                std::memcpy(src, pattern.data(), kPlane);
                dst = static_cast<uint8_t *>(std::calloc(kPlane, 1));
                std::memcpy(dst, src, kPlane);
                benchmark::DoNotOptimize(dst);
            }
            for (uint8_t *block : blocks) std::free(block);
        });
}

void BM_IcsStack(benchmark::State &state)
{
    std::vector<IPIImageRef> images(kCount);
    std::vector<uint8_t *> planes(kCount);
    Compare(
        state, kStack,
        [&] {
            if (TWN_readImageStackFromICSFile(StackFile().c_str(), images.data(), kCount, nullptr, nullptr) != 0)
                state.SkipWithError("stack not read");
            for (IPIImageRef &image : images) {
                IPI_Dispose(image);
                image = 0;
            }
        },
        [&] {
            ICS *ics = nullptr;
            IcsOpen(&ics, StackFile().c_str(), "r");
            uint8_t *block = static_cast<uint8_t *>(std::malloc(kPlane * kCount));
            IcsGetData(ics, block, kPlane * kCount);
            IcsClose(ics);
            for (int i = 0; i < kCount; ++i) {
                planes[i] = static_cast<uint8_t *>(std::calloc(kPlane, 1));
                std::memcpy(planes[i], block + kPlane * i, kPlane);
            }
            std::free(block);
            for (uint8_t *plane : planes) std::free(plane);
        });
}

// libjpeg alone: the file decoded row by row into a block.
void DecodeJpeg(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    const size_t rowBytes = size_t(cinfo.output_width) * cinfo.output_components;
    uint8_t *block = static_cast<uint8_t *>(std::malloc(rowBytes * cinfo.output_height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = block + rowBytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    benchmark::DoNotOptimize(block);
    std::free(block);
}

void BM_JpegFiles(benchmark::State &state)
{
    Compare(
        state, kJpeg,
        [&] {
            for (int i = 0; i < kCount; ++i) {
                IPIImageRef image = 0;
                if (TWN_readImageFromJPEGFile(JpegFile(i).c_str(), &image, nullptr, nullptr) != 0)
                    state.SkipWithError("JPEG file not read");
                IPI_Dispose(image);
            }
        },
        [&] {
            for (int i = 0; i < kCount; ++i) DecodeJpeg(JpegFile(i));
        });
}

}  // namespace

BENCHMARK(BM_SmallPictures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IcsStack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegFiles)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The readers' progress dialogs and messages go to the layer's record.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    enginetest::Init();
    WriteFiles();
    const int result = kbench::Main(argc, argv, [] {
        kbench::PrintRatio(kPictures, kPictures, std::string(kPictures) + " baseline",
                           "bare calloc and memcpy", 5);
        kbench::PrintRatio(kStack, kStack, std::string(kStack) + " baseline",
                           "libics read and a calloc'd copy of each plane", 2);
        kbench::PrintRatio(kJpeg, kJpeg, std::string(kJpeg) + " baseline", "bare libjpeg decode", 2);
    });
    enginetest::Reset();
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    return result;
}
