// Test stand-in for the SDK's reading library: file views over the test
// file of testsdk.h, resampled by nearest neighbour.
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

#include "testsdk.h"

using testsdk::Header;

// One open view holds the file's header and pixels, plus the band list, inclusive source rectangle
// and output size from the last successful SetFileView, and the next output line to read. set
// stays false until then, and every line read fails before it.
struct NCSFileView {
    Header header;
    std::vector<unsigned char> pixels;   // empty for a pattern file
    NCSFileViewFileInfo info{};
    std::vector<uint32_t> bands;
    uint32_t rect[4] = {0, 0, 0, 0};
    uint32_t width = 0, height = 0;
    uint32_t nextLine = 0;
    bool set = false;

    // Pixels are stored line by line, then band by band, then by x, so (x, y, b) sits at (y *
    // bands + b) * width + x.
    uint8_t Pixel(uint32_t x, uint32_t y, uint32_t band) const
    {
        if (header.pattern) return testsdk::PatternValue(x, y, band);
        size_t at = (static_cast<size_t>(y) * header.bands + band) * header.width + x;
        return pixels[at];
    }
    // Pixel o of the current output line in band b.
    uint8_t Output(uint32_t o, uint32_t b) const
    {
        // Nearest neighbour over the inclusive rectangle: rect 0..3999 read at width 800 maps
        // output 799 to 799 * 4000 / 800 = 3995.
        uint32_t sx = testsdk::SourceIndex(rect[0], rect[2] - rect[0] + 1, width, o);
        uint32_t sy = testsdk::SourceIndex(rect[1], rect[3] - rect[1] + 1, height, nextLine);
        return Pixel(sx, sy, b);
    }
};

namespace {

// The library's single control record, whose address TestSdkReadControl returns.
testsdk::ReadControl control;

// Status of a line read: fails at the line the test asked for, or past the end.
NCSError LineStatus(NCSFileView *view)
{
    if (!view || !view->set || view->nextLine >= view->height) return 1;
    // nextLine does not advance on a failed read, so once the failing line is reached every
    // further read fails with the same status.
    if (control.failLine == static_cast<int>(view->nextLine)) return control.failStatus;
    return NCS_SUCCESS;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) testsdk::ReadControl *TestSdkReadControl()
{
    return &control;
}

__attribute__((visibility("default"))) NCSError NCScbmOpenFileView(const char *path,
                                                                   NCSFileView **view, void *)
{
    // A missing file and a file without the header both give 3. A zero size or band count gives 4.
    if (control.failOpen || !path || !view) return 2;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return 3;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    Header header;
    if (!testsdk::ParseHeader(bytes.data(), bytes.size(), header)) return 3;
    // Band counts above 65535 are refused because the file info's nBands holds only 16 bits.
    if (header.width == 0 || header.height == 0 || header.bands == 0 || header.bands > 65535) {
        return 4;
    }
    size_t needed = static_cast<size_t>(header.width) * header.height * header.bands;
    // A pixel file must hold exactly width * height * bands bytes after the header, for example 15
    // for a 5 x 3 grey file. Pattern files hold none.
    if (!header.pattern && bytes.size() - testsdk::kHeaderBytes != needed) return 5;
    auto *v = new (std::nothrow) NCSFileView;
    if (!v) return 6;
    v->header = header;
    if (!header.pattern) v->pixels.assign(bytes.begin() + testsdk::kHeaderBytes, bytes.end());
    v->info.nSizeX = header.width;
    v->info.nSizeY = header.height;
    v->info.nBands = static_cast<uint16_t>(header.bands);
    *view = v;
    ++control.openViews;
    return NCS_SUCCESS;
}

__attribute__((visibility("default"))) NCSError NCScbmGetViewFileInfo(NCSFileView *view,
                                                                      NCSFileViewFileInfo **info)
{
    if (!view || !info) return 1;
    *info = &view->info;
    return NCS_SUCCESS;
}

__attribute__((visibility("default"))) NCSError NCScbmSetFileView(
    NCSFileView *view, uint32_t nBands, uint32_t *bandList, uint32_t topLeftX, uint32_t topLeftY,
    uint32_t bottomRightX, uint32_t bottomRightY, uint32_t width, uint32_t height)
{
    // Every argument is recorded before any check, so a test sees the request even when
    // failSetView or a bad argument makes the call fail. With no band list, the recorded list is
    // empty.
    control.setBands = nBands;
    control.setBandList.assign(bandList, bandList + (bandList ? nBands : 0));
    control.setRect[0] = topLeftX;
    control.setRect[1] = topLeftY;
    control.setRect[2] = bottomRightX;
    control.setRect[3] = bottomRightY;
    control.setWidth = width;
    control.setHeight = height;
    if (control.failSetView || !view || !bandList || nBands == 0) return 1;
    const Header &h = view->header;
    if (topLeftX > bottomRightX || topLeftY > bottomRightY || bottomRightX >= h.width ||
        bottomRightY >= h.height || width == 0 || height == 0) {
        return 2;
    }
    for (uint32_t b = 0; b < nBands; ++b) {
        // Band indices are checked against the file, so a list naming band 3 of a three-band file
        // gives 3.
        if (bandList[b] >= h.bands) return 3;
    }
    view->bands.assign(bandList, bandList + nBands);
    view->rect[0] = topLeftX;
    view->rect[1] = topLeftY;
    view->rect[2] = bottomRightX;
    view->rect[3] = bottomRightY;
    view->width = width;
    view->height = height;
    view->nextLine = 0;
    view->set = true;
    return NCS_SUCCESS;
}

__attribute__((visibility("default"))) NCSError NCScbmReadViewLineBIL(NCSFileView *view,
                                                                      uint8_t **lines)
{
    ++control.bilReads;
    NCSError status = LineStatus(view);
    if (status != NCS_SUCCESS) return status;
    // lines[b] receives the band at position b of the view's list, not band number b.
    for (uint32_t b = 0; b < view->bands.size(); ++b) {
        for (uint32_t o = 0; o < view->width; ++o) lines[b][o] = view->Output(o, view->bands[b]);
    }
    ++view->nextLine;
    return NCS_SUCCESS;
}

__attribute__((visibility("default"))) NCSError NCScbmReadViewLineBGRA(NCSFileView *view,
                                                                       uint32_t *line)
{
    ++control.bgraReads;
    NCSError status = LineStatus(view);
    if (status != NCS_SUCCESS) return status;
    const size_t n = view->bands.size();
    // Fewer than three bands cannot fill blue, green and red, so the call gives 8 without
    // advancing the line.
    if (n < 3) return 8;
    for (uint32_t o = 0; o < view->width; ++o) {
        // The bytes go to memory as blue, green, red and spare, taken from bands 2, 1, 0 and 3 of
        // the list, with a spare of 255 when there are three bands. memcpy keeps that byte order
        // whatever the host's word order.
        uint8_t px[4] = {view->Output(o, view->bands[2]), view->Output(o, view->bands[1]),
                         view->Output(o, view->bands[0]),
                         n > 3 ? view->Output(o, view->bands[3]) : uint8_t(255)};
        std::memcpy(&line[o], px, 4);
    }
    ++view->nextLine;
    return NCS_SUCCESS;
}

__attribute__((visibility("default"))) NCSError NCScbmCloseFileViewEx(NCSFileView *view, int)
{
    if (!view) return 1;
    delete view;
    // openViews drops here, which is what the read tests check to see that a view was closed.
    --control.openViews;
    return NCS_SUCCESS;
}

}  // extern "C"
