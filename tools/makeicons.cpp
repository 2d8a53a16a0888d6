// Draws Kalmio's toolbar and picture-button images and writes them as
// Windows icon files (.ico, 32-bit with alpha) and one 24-bit .bmp.
//
//   makeicons <output folder>
//
// The pictures are simple shapes drawn on a 24 x 24 canvas, so that the
// program ships no image it did not make itself.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Side of every canvas and output image; the icon directory stores it in one byte each for width
// and height.
constexpr int kSize = 24;

// Alpha 0 is the only transparency either writer checks: WriteIco sets the pixel's mask bit for
// it.
struct Rgba {
    uint8_t r, g, b, a;
};

// kClear is also painted to erase, as in Page's corner and the gap in the repeat ring.
constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kBlack{30, 30, 30, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kPaper{250, 250, 245, 255};
constexpr Rgba kBlue{40, 90, 180, 255};
constexpr Rgba kLightBlue{150, 190, 235, 255};
constexpr Rgba kYellow{240, 200, 60, 255};
constexpr Rgba kBrown{150, 110, 50, 255};
constexpr Rgba kGrey{140, 140, 140, 255};
constexpr Rgba kRed{200, 50, 40, 255};
constexpr Rgba kGreen{50, 150, 70, 255};

class Canvas {
public:
    // Starts fully transparent.
    Canvas() : pixels_(kSize * kSize, kClear) {}

    // Pixels outside 0..kSize-1 are dropped, so shapes may run past the edges.
    void Set(int x, int y, Rgba c)
    {
        if (x >= 0 && y >= 0 && x < kSize && y < kSize) {
            pixels_[y * kSize + x] = c;
        }
    }
    // Get does no bounds check, so x and y must lie in 0..kSize-1.
    Rgba Get(int x, int y) const { return pixels_[y * kSize + x]; }

    // Both corners are inclusive; if x0 > x1 or y0 > y1 nothing is drawn.
    void Fill(int x0, int y0, int x1, int y1, Rgba c)
    {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                Set(x, y, c);
            }
        }
    }
    void Frame(int x0, int y0, int x1, int y1, Rgba c)
    {
        Line(x0, y0, x1, y0, c);
        Line(x1, y0, x1, y1, c);
        Line(x1, y1, x0, y1, c);
        Line(x0, y1, x0, y0, c);
    }
    // The frame is drawn after the fill so the border replaces the fill's outermost pixels.
    void Box(int x0, int y0, int x1, int y1, Rgba fill, Rgba frame)
    {
        Fill(x0, y0, x1, y1, fill);
        Frame(x0, y0, x1, y1, frame);
    }
    // Integer error-term line, both ends included: (0,0) to (3,1) starts with err = 2 and sets
    // (0,0), (1,0), (2,1), (3,1).
    void Line(int x0, int y0, int x1, int y1, Rgba c)
    {
        int dx = std::abs(x1 - x0);
        int dy = -std::abs(y1 - y0);
        int sx = x0 < x1 ? 1 : -1;
        int sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            Set(x0, y0, c);
            if (x0 == x1 && y0 == y1) {
                break;
            }
            int e2 = 2 * err;
            // Both tests can pass in one step, which moves diagonally.
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
    // Distances are taken from pixel centres; a pixel is set when its centre lies between r -
    // width and r, e.g. 5.7 to 7.5 for the magnifier rim.
    void Ring(double cx, double cy, double r, double width, Rgba c)
    {
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                if (d <= r && d >= r - width) {
                    Set(x, y, c);
                }
            }
        }
    }
    // The triangle (x0, y0), (x1, y1), (x2, y2), edges included.
    void Triangle(int x0, int y0, int x1, int y1, int x2, int y2, Rgba c)
    {
        // Cross product of edge and point: its sign tells which side of the directed edge the
        // point lies on; requiring all three signs equal in either direction accepts both vertex
        // orders, and zeros keep edge pixels.
        auto side = [](int ax, int ay, int bx, int by, int px, int py) {
            return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        };
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                int a = side(x0, y0, x1, y1, x, y);
                int b = side(x1, y1, x2, y2, x, y);
                int d = side(x2, y2, x0, y0, x, y);
                if ((a >= 0 && b >= 0 && d >= 0) || (a <= 0 && b <= 0 && d <= 0)) {
                    Set(x, y, c);
                }
            }
        }
        // The outline is always black, whatever c is.
        Line(x0, y0, x1, y1, kBlack);
        Line(x1, y1, x2, y2, kBlack);
        Line(x2, y2, x0, y0, kBlack);
    }
    void Disc(double cx, double cy, double r, Rgba c)
    {
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                // Pixel centre within r, the same test as Ring without the inner bound.
                if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r) {
                    Set(x, y, c);
                }
            }
        }
    }

private:
    std::vector<Rgba> pixels_;
};

// Low byte first, the little-endian order both file formats use.
void PutLE16(std::vector<uint8_t> &out, unsigned v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void PutLE32(std::vector<uint8_t> &out, uint32_t v)
{
    PutLE16(out, v & 0xFFFF);
    PutLE16(out, v >> 16);
}

// False when the file cannot be opened, the write is short or fclose fails; an opened file is
// always closed.
bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "makeicons: cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs before ok is tested so the file is closed even after a short write.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

// An icon file holding one 32-bit image with its (all-visible) AND mask.
bool WriteIco(const std::string &path, const Canvas &c)
{
    // Mask rows are padded to a multiple of 4 bytes: 24 one-bit pixels fit in (24 + 31) / 32 * 4 =
    // 4 bytes.
    const uint32_t maskRowBytes = ((kSize + 31) / 32) * 4;
    // Header, colour data and mask: 40 + 24 * 24 * 4 + 4 * 24 = 2440 bytes.
    const uint32_t imageBytes = 40 + kSize * kSize * 4 + maskRowBytes * kSize;
    std::vector<uint8_t> out;
    PutLE16(out, 0);      // reserved
    PutLE16(out, 1);      // type: icon
    PutLE16(out, 1);      // one image
    out.push_back(kSize);
    out.push_back(kSize);
    out.push_back(0);     // no palette
    out.push_back(0);
    PutLE16(out, 1);      // planes
    PutLE16(out, 32);     // bits per pixel
    PutLE32(out, imageBytes);
    // Image data starts after the 6-byte file header and one 16-byte directory entry.
    PutLE32(out, 6 + 16);
    // BITMAPINFOHEADER; the height counts the image and its mask
    PutLE32(out, 40);
    PutLE32(out, kSize);
    PutLE32(out, kSize * 2);
    PutLE16(out, 1);
    PutLE16(out, 32);
    // No compression; the four zeros after the size leave resolution and colour counts unset.
    PutLE32(out, 0);
    PutLE32(out, kSize * kSize * 4);
    PutLE32(out, 0);
    PutLE32(out, 0);
    PutLE32(out, 0);
    PutLE32(out, 0);
    // Rows go bottom-up and each pixel as blue, green, red, alpha.
    for (int y = kSize - 1; y >= 0; --y) {
        for (int x = 0; x < kSize; ++x) {
            Rgba p = c.Get(x, y);
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
            out.push_back(p.a);
        }
    }
    // Mask bits are set where alpha is 0, leftmost pixel in the high bit: x = 10 sets 0x20 in byte
    // 1.
    for (int y = kSize - 1; y >= 0; --y) {
        std::vector<uint8_t> row(maskRowBytes, 0);
        for (int x = 0; x < kSize; ++x) {
            if (c.Get(x, y).a == 0) {
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return WriteFile(path, out);
}

// A 24-bit Windows bitmap; transparent pixels become the button face grey.
bool WriteBmp(const std::string &path, const Canvas &c)
{
    // Rows pad to 4 bytes; 24 * 3 = 72 is already a multiple, so the padding loop adds nothing at
    // this size.
    const uint32_t rowBytes = ((kSize * 3 + 3) / 4) * 4;
    const uint32_t dataBytes = rowBytes * kSize;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    // File size: 14-byte file header, 40-byte info header and 72 * 24 = 1728 data bytes, 1782 in
    // all.
    PutLE32(out, 14 + 40 + dataBytes);
    PutLE32(out, 0);
    PutLE32(out, 14 + 40);
    PutLE32(out, 40);
    PutLE32(out, kSize);
    // A positive height means rows stored bottom-up, matching the loop below.
    PutLE32(out, kSize);
    PutLE16(out, 1);
    PutLE16(out, 24);
    PutLE32(out, 0);
    PutLE32(out, dataBytes);
    PutLE32(out, 2835);
    PutLE32(out, 2835);
    PutLE32(out, 0);
    PutLE32(out, 0);
    for (int y = kSize - 1; y >= 0; --y) {
        uint32_t written = 0;
        for (int x = 0; x < kSize; ++x) {
            Rgba p = c.Get(x, y);
            if (p.a == 0) {
                p = Rgba{212, 208, 200, 255};
            }
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
            written += 3;
        }
        for (; written < rowBytes; ++written) {
            out.push_back(0);
        }
    }
    return WriteFile(path, out);
}

// The corner square is cleared after the box, taking the frame with it, then closed again by its
// left and bottom edges and the diagonal fold.
void Page(Canvas &c, int x0, int y0, int x1, int y1)
{
    c.Box(x0, y0, x1, y1, kPaper, kBlack);
    // folded corner
    c.Fill(x1 - 4, y0, x1, y0 + 4, kClear);
    c.Line(x1 - 4, y0, x1 - 4, y0 + 4, kBlack);
    c.Line(x1 - 4, y0 + 4, x1, y0 + 4, kBlack);
    c.Line(x1 - 4, y0, x1, y0 + 4, kBlack);
}

// s is the side, so the box spans s + 1 pixels; the white box fills the top third and the
// light-blue box the lower half, each 3 pixels in from the sides.
void Floppy(Canvas &c, int x0, int y0, int s)
{
    c.Box(x0, y0, x0 + s, y0 + s, kBlue, kBlack);
    c.Box(x0 + 3, y0 + 1, x0 + s - 3, y0 + s / 3, kWhite, kBlack);
    c.Box(x0 + 3, y0 + s / 2 + 1, x0 + s - 3, y0 + s - 1, kLightBlue, kBlack);
}

// Each handle edge is drawn three times, shifted a pixel, to thicken it; the horizontal bar is
// drawn always and the vertical bar only for plus.
void Magnifier(Canvas &c, bool plus)
{
    c.Disc(10, 10, 7, kWhite);
    c.Ring(10, 10, 7.5, 1.8, kBlack);
    for (int i = 0; i < 3; ++i) {
        c.Line(15 + i, 16, 21 + i, 22, kBrown);
        c.Line(16, 15 + i, 22, 21 + i, kBrown);
    }
    c.Fill(6, 9, 14, 10, kBlack);
    if (plus) {
        c.Fill(9, 6, 10, 14, kBlack);
    }
}

}  // namespace

int main(int argc, char *argv[])
{
    // Exit status 2 for wrong usage, 1 when any file could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeicons <output folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;

    {
        Canvas c;  // new workspace: a blank page
        Page(c, 5, 2, 18, 21);
        // WriteIco runs before && ok, so every file is still attempted after a failure.
        ok = WriteIco(dir + "/new.ico", c) && ok;
    }
    {
        Canvas c;  // open: a folder
        c.Box(2, 5, 10, 8, kYellow, kBrown);
        c.Box(2, 8, 21, 19, kYellow, kBrown);
        c.Line(4, 11, 19, 11, kBrown);
        ok = WriteIco(dir + "/open.ico", c) && ok;
    }
    {
        Canvas c;  // save: a diskette
        Floppy(c, 3, 3, 17);
        ok = WriteIco(dir + "/save.ico", c) && ok;
    }
    {
        Canvas c;  // save all: two diskettes
        Floppy(c, 1, 1, 13);
        Floppy(c, 9, 9, 13);
        ok = WriteIco(dir + "/saveall.ico", c) && ok;
    }
    {
        Canvas c;  // cut: scissors
        c.Line(7, 2, 14, 15, kGrey);
        c.Line(16, 2, 9, 15, kGrey);
        c.Line(8, 2, 15, 15, kGrey);
        c.Line(15, 2, 8, 15, kGrey);
        c.Ring(7, 18, 3.5, 1.5, kRed);
        c.Ring(16, 18, 3.5, 1.5, kRed);
        ok = WriteIco(dir + "/cut.ico", c) && ok;
    }
    {
        Canvas c;  // copy: two pages
        Page(c, 2, 2, 13, 16);
        Page(c, 9, 7, 21, 21);
        ok = WriteIco(dir + "/copy.ico", c) && ok;
    }
    {
        Canvas c;  // paste: a clipboard with a page
        c.Box(3, 4, 17, 21, kBrown, kBlack);
        c.Box(7, 2, 13, 5, kGrey, kBlack);
        Page(c, 10, 9, 21, 22);
        ok = WriteIco(dir + "/paste.ico", c) && ok;
    }
    {
        Canvas c;  // histogram: bars on an axis
        const int heights[] = {5, 11, 16, 13, 8, 4};
        for (int i = 0; i < 6; ++i) {
            int x = 3 + i * 3;
            c.Box(x, 20 - heights[i], x + 2, 20, kBlue, kBlack);
        }
        c.Line(1, 21, 22, 21, kBlack);
        c.Line(1, 2, 1, 21, kBlack);
        ok = WriteIco(dir + "/histogram.ico", c) && ok;
    }
    {
        Canvas c;  // overview: a picture with the field of view framed
        c.Box(2, 3, 21, 20, kLightBlue, kBlack);
        c.Disc(9, 11, 4, kGreen);
        c.Disc(15, 14, 3, kGreen);
        c.Frame(11, 7, 18, 14, kYellow);
        c.Frame(10, 6, 19, 15, kBlack);
        ok = WriteBmp(dir + "/overview.bmp", c) && ok;
    }
    {
        Canvas c;
        Magnifier(c, true);
        ok = WriteIco(dir + "/zoomIn.ico", c) && ok;
    }
    {
        Canvas c;
        Magnifier(c, false);
        ok = WriteIco(dir + "/zoomOut.ico", c) && ok;
    }
    {
        Canvas c;  // play: a triangle pointing right
        c.Triangle(6, 3, 6, 20, 19, 11, kGreen);
        ok = WriteIco(dir + "/play.ico", c) && ok;
    }
    {
        Canvas c;  // stop: a square
        c.Box(5, 5, 18, 18, kRed, kBlack);
        ok = WriteIco(dir + "/stop.ico", c) && ok;
    }
    {
        Canvas c;  // repeat: a circle of arrows, its head at the top right
        c.Ring(12, 12, 9, 2.5, kBlue);
        // Clears the ring's top-right part so the arrowhead sits in a gap.
        c.Fill(13, 1, 22, 9, kClear);
        // Triangle adds its own black outline over the head.
        c.Triangle(12, 0, 12, 8, 18, 4, kBlue);
        ok = WriteIco(dir + "/repeat.ico", c) && ok;
    }
    return ok ? 0 : 1;
}
