// Colour tables and the RGB/HLS conversions (Foley and van Dam's model).
#include "utilsTemplate.h"

#include "analysis.h"
#include "toolbox.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

namespace {

// Length of the tables built by makeCountColTable and createLogColTable and by ReverseImage, so
// callers must supply at least 256 ints there.
constexpr int kGreyEntries = 256;
// Entry forced at the top end of the rainbow, reverse rainbow and seismic tables, whose first
// entry is forced to 0.
constexpr int kWhite = 0xFFFFFF;
// Hue that TWN_RGBToHLS reports when the three channels are equal within 1e-7 and no hue exists.
constexpr double kUndefinedHue = 32767.0;

// Clamps a channel so that Pack never lets it spill into a neighbouring byte, e.g. 300 becomes 255
// and -4 becomes 0.
int Limit(int c) { return c < 0 ? 0 : c > 255 ? 255 : c; }

// Channels beyond 0..255 (tables longer than 256 entries, odd gains) stay
// in their own byte.
int Pack(int r, int g, int b) { return (Limit(r) << 16) | (Limit(g) << 8) | Limit(b); }

// Rounds with RoundRealToNearestInteger and then clamps, so -2.6 gives 0 and 300.4 gives 255.
int Rounded(double v) { return Limit(RoundRealToNearestInteger(v)); }

// Truncation toward zero of a channel value, NaN giving 0.
int Truncated(double v)
{
    if (!(v > 0.0)) {
        return 0;
    }
    // Truncates instead of rounding, so 254.9 gives 254, and anything from 255 up gives 255.
    return v >= 255.0 ? 255 : static_cast<int>(v);
}

// Channel bytes of a 0xRRGGBB colour, e.g. 0x336699 gives 0x33, 0x66 and 0x99.
int Red(int colour) { return (colour >> 16) & 0xFF; }
int Green(int colour) { return (colour >> 8) & 0xFF; }
int Blue(int colour) { return colour & 0xFF; }

}  // namespace

// Builds a ramp from black toward colour: entry i is each channel's fraction times i. For colour
// 0xFF8000 and i = 128, red is 128 and green is 0.502 * 128, about 64, giving 0x804000; entry 255
// is the colour itself.
int makeColTable(int *table, int n, int colour)
{
    const float r = static_cast<float>(Red(colour)) / 255.0f;
    const float g = static_cast<float>(Green(colour)) / 255.0f;
    const float b = static_cast<float>(Blue(colour)) / 255.0f;
    for (int i = 0; i < n; ++i) {
        const float at = static_cast<float>(i);
        table[i] = Pack(RoundRealToNearestInteger(r * at), RoundRealToNearestInteger(g * at),
                        RoundRealToNearestInteger(b * at));
    }
    // A table with n of 0 or less is left unwritten, and the result is still 0.
    return 0;
}

// Fills three thirds: blue with green rising, then red rising while blue falls (green full), then
// red full with green falling; ramp values above 255, possible when n is above 256, are clamped by
// Pack.
void makeRainbowColTable(int *table, int n)
{
    if (n <= 0) {
        return;
    }
    // For n = 256 the breaks are t1 = 85 and t2 = 170, and up runs 0, 3, ... 255 over 86 entries;
    // 2LL keeps 2 * n from overflowing int.
    const int t1 = n / 3;
    const int t2 = static_cast<int>(2LL * n / 3);
    std::vector<double> up(static_cast<size_t>(t1) + 1);
    std::vector<double> down(up.size());
    Ramp(t1 + 1, 0.0, n - 1.0, up.data());
    Ramp(t1 + 1, n - 1.0, 0.0, down.data());
    auto U = [&](int k) { return RoundRealToNearestInteger(up[static_cast<size_t>(k)]); };
    auto D = [&](int k) { return RoundRealToNearestInteger(down[static_cast<size_t>(k)]); };
    for (int i = 0; i < n; ++i) {
        if (i < t1) {
            table[i] = Pack(0, U(i), 255);
        } else if (i < t2) {
            table[i] = Pack(U(i - t1), 255, D(i - t1));
        } else {
            // Reads up backwards from U(t1) at i = t2; n - 1 - t2 never exceeds t1, so the index
            // stays within 0..t1, reaching U(0) = 0 at the last entry when n = 256.
            table[i] = Pack(255, U(t1 - (i - t2)), 0);
        }
    }
    // The ends are black and white whatever the ramps gave; with n = 1 the single entry ends
    // white.
    table[0] = 0;
    table[n - 1] = kWhite;
}

// Entry i is rainbow entry n - 1 - i, then the ends are reset, since reversing would otherwise put
// white first and black last.
void makeReverseRainbowColTable(int *table, int n)
{
    if (n <= 0) {
        return;
    }
    std::vector<int> rainbow(static_cast<size_t>(n));
    makeRainbowColTable(rainbow.data(), n);
    for (int i = 0; i < n; ++i) {
        table[i] = rainbow[static_cast<size_t>(n - 1 - i)];
    }
    table[0] = 0;
    table[n - 1] = kWhite;
}

// Keeps the colour's hue and saturation while lightness falls as exp(k * i), reaching 0.125 /
// maxOD at i = 255; for maxOD = 6 that is about 0.021, and i = 0 gives lightness 1, i.e. white.
int makeODColTable(int *table, int n, int colour, int maxOD)
{
    double h = 0.0, l = 0.0, s = 0.0;
    TWN_RGBToHLS(Red(colour) / 255.0, Green(colour) / 255.0, Blue(colour) / 255.0, &h, &l, &s);
    const double k = std::log(0.125 / maxOD) / 255.0;
    for (int i = 0; i < n; ++i) {
        double lightness = std::exp(k * i);
        // A maxOD below 0.125 makes k positive, so every lightness past entry 0 is above 1 and is
        // capped here.
        if (!(lightness <= 1.0)) {
            lightness = 1.0;   // also where maxOD <= 0 leaves no number
        } else if (lightness < 0.0) {
            lightness = 0.0;
        }
        double r = 0.0, g = 0.0, b = 0.0;
        TWN_HLSToRGB(h, lightness, s, &r, &g, &b);
        table[i] = Pack(Truncated(255.0 * r), Truncated(255.0 * g), Truncated(255.0 * b));
    }
    return 0;
}

void makeSeismicColTable(int *table, int n)
{
    if (n <= 0) {
        return;
    }
    // Half is n / 2 rounded up: n = 5 gives entries 0..2 from the blue table and 3..4 from the red
    // one.
    const int half = n / 2 + n % 2;
    std::vector<int> od(static_cast<size_t>(half));
    makeODColTable(od.data(), half, 0x0000FF, 6);
    for (int i = 0; i < half; ++i) {
        // The blue table is copied reversed, so the darkest blue comes first and the colours
        // lighten toward white at the middle.
        table[i] = od[static_cast<size_t>(half - 1 - i)];
    }
    // For an odd n the red half has one entry less than the blue one.
    makeODColTable(od.data(), half, 0xFF0000, 6);
    for (int i = half; i < n; ++i) {
        table[i] = od[static_cast<size_t>(i - half)];
    }
    table[0] = 0;
    table[n - 1] = kWhite;
}

// Writes 256 grey entries whatever the other arguments are, then up to three marked entries.
int makeCountColTable(int *table, int i1, int c1, int i2, int c2, int i3, int c3)
{
    for (int i = 0; i < kGreyEntries; ++i) {
        // 0x010101 copies i into each channel, e.g. 128 gives 0x808080.
        table[i] = i * 0x010101;
    }
    const int at[3] = {i1, i2, i3};
    const int colour[3] = {c1, c2, c3};
    for (int k = 0; k < 3; ++k) {
        // Indices outside 0..255 are skipped; when two indices are equal, the later colour wins.
        if (at[k] >= 0 && at[k] < kGreyEntries) {
            table[at[k]] = colour[k];
        }
    }
    return 0;
}

// Grey level offset + 255 * gain * log10(i) / log10(255); with gain 1 and offset 0, i = 10 gives
// 105.96, rounded to 106 (0x6A6A6A), and i = 255 gives 255.
int createLogColTable(int *table, int gain, int offset)
{
    const double top = std::log10(255.0);
    for (int i = 0; i < kGreyEntries; ++i) {
        const double v =
            i == 0 ? offset : offset + 255.0 * gain * std::log10(static_cast<double>(i)) / top;
        table[i] = Rounded(v) * 0x010101;
    }
    return 0;
}

// Each channel becomes gain * c + offset, rounded and clamped; gain 2 and offset -10 turn 0x204080
// into channels 54, 118 and 246.
int adjustColTable(int *table, int n, double gain, double offset)
{
    for (int i = 0; i < n; ++i) {
        const int c = table[i];
        table[i] = Pack(Rounded(gain * Red(c) + offset), Rounded(gain * Green(c) + offset),
                        Rounded(gain * Blue(c) + offset));
    }
    return 0;
}

double max_of(double a, double b, double c)
{
    double m = a > b ? a : b;
    return m > c ? m : c;
}

double min_of(double a, double b, double c)
{
    double m = a < b ? a : b;
    return m < c ? m : c;
}

// Expects channels in 0..1, as makeODColTable passes them. For pure red (1, 0, 0): l = 0.5, s = 1
// / (2 - 1 - 0) = 1, hue = bc - gc = 0; pure blue gives 4 + 1 - 1 = 4, i.e. 240 degrees.
int TWN_RGBToHLS(double r, double g, double b, double *h, double *l, double *s)
{
    const double max = max_of(r, g, b);
    const double min = min_of(r, g, b);
    *l = (max + min) / 2.0;
    const double delta = max - min;
    if (std::fabs(delta) <= 1e-7) {
        *s = 0.0;
        *h = kUndefinedHue;
        return 0;
    }
    *s = *l < 0.5 ? delta / (max + min) : delta / (2.0 - max - min);
    const double rc = (max - r) / delta;
    const double gc = (max - g) / delta;
    const double bc = (max - b) / delta;
    double hue = 0.0;
    // When two channels tie for the maximum, red is tested first and then green.
    if (r == max) {
        hue = bc - gc;
    } else if (g == max) {
        hue = 2.0 + rc - bc;
    } else if (b == max) {
        hue = 4.0 + gc - rc;
    }
    hue *= 60.0;
    // Magenta (1, 0, 1) gives bc - gc = -1, i.e. -60 degrees, wrapped to 300.
    if (hue < 0.0) {
        hue += 360.0;
    }
    *h = hue;
    return 0;
}

// Channel value for one hue: rising from m1 to m2 over 0..60, m2 up to 180, falling back to m1
// over 180..240, and m1 beyond; one wrap suffices because callers pass h, h + 120 and h - 120.
double RGB(double m1, double m2, double hue)
{
    if (hue > 360.0) {
        hue -= 360.0;
    } else if (hue < 0.0) {
        hue += 360.0;
    }
    if (hue < 60.0) {
        return m1 + (m2 - m1) * hue / 60.0;
    }
    if (hue < 180.0) {
        return m2;
    }
    if (hue < 240.0) {
        return m1 + (m2 - m1) * (240.0 - hue) / 60.0;
    }
    return m1;
}

// For h = 240, l = 0.5 and s = 1: m2 = 1 and m1 = 0, red reads hue 360 and gives 0, green reads
// 240 and gives 0, and blue reads 120 and gives 1.
int TWN_HLSToRGB(double h, double l, double s, double *r, double *g, double *b)
{
    const double m2 = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double m1 = 2.0 * l - m2;
    // With no saturation the hue is ignored, so the undefined-hue marker from TWN_RGBToHLS does no
    // harm here.
    if (s == 0.0) {
        *r = *g = *b = l;
        return 0;
    }
    *r = RGB(m1, m2, h + 120.0);
    *g = RGB(m1, m2, h);
    *b = RGB(m1, m2, h - 120.0);
    return 0;
}

// ===========================================================================
// Histograms, number formatting and image utilities

int makeHistogram(const float *values, int n, int *histogram, int nBins, float min, float max)
{
    if (n < 0) {
        return -1;
    }
    if (nBins < 1) {
        return -2;
    }
    if (max == min) {
        return -3;
    }
    for (int i = 0; i < nBins; ++i) {
        histogram[i] = 0;
    }
    const float range = max - min;
    for (int i = 0; i < n; ++i) {
        const float scaled = static_cast<float>(nBins) * (values[i] - min) / range;
        // The range is tested in floating point before any conversion, so
        // NaN, infinities and huge ratios are simply not counted; values
        // below min (negative scaled positions) are not counted either.
        if (!(scaled >= 0.0f)) {
            continue;
        }
        // With 10 bins over 0..1, 0.35 scales to 3.5 and lands in bin 3.
        if (scaled < static_cast<float>(nBins)) {
            ++histogram[static_cast<int>(scaled)];
        } else if (scaled < static_cast<float>(nBins) + 1.0f &&
                   (values[i] - min) / range < 1.0001f) {
            // A value at max scales to exactly nBins and goes into the last bin, as do values
            // barely above max (ratio below 1.0001); 1.1 is dropped.
            ++histogram[nBins - 1];
        }
    }
    return 0;
}

namespace {

// Working images released on every way out.
class WorkImages {
public:
    // Runs on every return from the function that holds the object, disposing each image create
    // recorded.
    ~WorkImages()
    {
        for (IPIImageRef ref : refs_) {
            IPI_Dispose(ref);
        }
    }
    // A new image of the type, border 0; 0 or the library's code.
    int create(IPIImageRef &ref, int pixelType)
    {
        ref = 0;
        const int status = IPI_Create(&ref, pixelType, 0);
        // A success status with no image ref is reported as out of memory.
        if (status < 0 || ref == 0) {
            ref = 0;
            return status < 0 ? status : IPI_ERR_NO_MEMORY;
        }
        refs_.push_back(ref);
        return 0;
    }

private:
    std::vector<IPIImageRef> refs_;
};

// Keeps the first failing code of a sequence of calls.
struct FirstError {
    int code = 0;
    int operator()(int status)
    {
        // Only negative codes are kept; positive statuses pass through without being recorded.
        if (code == 0 && status < 0) {
            code = status;
        }
        return status;
    }
};

}  // namespace

int imageHistogram(IPIImageRef image, IPIImageRef mask, int nClasses, float min, float max,
                   int *histogram, IPIHistoReport *report)
{
    IPIImageInfo info;
    // The image info is used only to refuse an invalid image before anything is allocated.
    if (int status = IPI_GetImageInfo(image, &info); status < 0) {
        return status;
    }
    // The range is found through a report even when the caller wants none.
    IPIHistoReport ownReport{};
    if (!report) {
        report = &ownReport;
    }
    float lo = min, hi = max;
    // Min and max both 0 means the image's own range, found by a 256-class pass.
    if (min == 0.0f && max == 0.0f) {
        if (int status = IPI_Histogram(image, mask, 256, 0, 0, nullptr, report); status < 0) {
            return status;
        }
        lo = report->min;
        hi = report->max;
    }
    // A flat image (hi equal to lo) uses scale 1, avoiding a division by zero.
    const float scale = hi == lo ? 1.0f : static_cast<float>(nClasses) / (hi - lo);
    // The scaled copy is made from the image without changing it.
    WorkImages work;
    IPIImageRef scaled = 0;
    if (int status = work.create(scaled, IPI_PIXEL_SGL); status < 0) {
        return status;
    }
    if (int status = IPI_Cast(image, scaled, IPI_PIXEL_SGL); status < 0) {
        return status;
    }
    if (int status = IPI_Multiply(scaled, 0, scale, scaled); status < 0) {
        return status;
    }
    if (int status = IPI_Histogram(scaled, mask, nClasses, lo * scale, hi * scale, histogram, report);
        status < 0) {
        return status;
    }
    float *fields[6] = {&report->min,   &report->max,  &report->start,
                        &report->width, &report->mean, &report->stdDev};
    for (float *f : fields) {
        *f /= scale;
    }
    return 0;
}

int formatFloatToString(float value, char *text)
{
    // Compared in double with the limits as written: the float nearest
    // 0.01 lies below 0.01 and is written as an exponent.
    const double v = value;
    const char *format = "%.2e";
    if (v == 0.0) {
        // The format has no conversion, so the value argument is ignored and the text is just 0.
        format = "0";
    } else if (v < 0.01) {
        format = "%.2e";
    } else if (v < 1.0) {
        format = "%.3f";
    } else if (v < 10.0) {
        format = "%.2f";
    } else if (v < 100.0) {
        format = "%.1f";
    } else if (v < 1000.0) {
        format = "%.0f";
    }
    // Values of 1000 and above, and every negative value, keep the exponent form: 12345 gives
    // 1.23e+04 and -5 gives -5.00e+00, so text must hold at least 10 characters.
    std::sprintf(text, format, v);
    return 0;
}

// Stretches the image linearly so its minimum becomes 0 and its maximum 255: a range of 20..120 is
// shifted by 20 and multiplied by 2.55.
void Normalise(IPIImageRef source, IPIImageRef destination)
{
    IPIHistoReport report{};
    IPI_Histogram(source, 0, 256, 0, 0, nullptr, &report);
    IPI_Subtract(source, 0, report.min, destination);
    // A constant image has no range to stretch: it stays at 0.
    if (report.max > report.min) {
        IPI_Multiply(destination, 0, 255.0f / (report.max - report.min), destination);
    }
}

int rescaleImageTo8bits(IPIImageRef source, IPIImageRef destination, float min, float max)
{
    // Equal limits are refused because the slope 255 / (max - min) would divide by zero.
    if (max == min) {
        return -1;
    }
    IPIImageInfo dstInfo;
    if (IPI_GetImageInfo(destination, &dstInfo) < 0) {
        return 0;
    }
    // Computed in float on a copy, then stored in the destination's type.
    WorkImages work;
    IPIImageRef scaled = 0;
    if (work.create(scaled, IPI_PIXEL_SGL) < 0 || IPI_Cast(source, scaled, IPI_PIXEL_SGL) < 0) {
        return 0;
    }
    IPI_Subtract(scaled, 0, min, scaled);
    // With min 100 and max 1100, a pixel of 600 becomes 500 * 0.255 = 127.5 before the cast.
    IPI_Multiply(scaled, 0, 255.0f / (max - min), scaled);
    IPI_Cast(scaled, destination, dstInfo.pixelType);
    return 0;
}

int IPI_ImageBorderSize(IPIImageRef image, int change, int *border)
{
    if (image < 1) {
        return -200;
    }
    if (!border) {
        return 5;
    }
    IPIImageInfo info;
    if (int status = IPI_GetImageInfo(image, &info); status < 0) {
        return status;
    }
    // Change 0 only reads the border into *border; any other value rebuilds the image with *border
    // as its new border.
    if (change == 0) {
        *border = info.border;
        return 0;
    }
    if (*border < 0) {
        return -308;
    }
    IPIImageRef fresh = 0;
    if (int status = IPI_Create(&fresh, info.pixelType, *border); status < 0 || fresh == 0) {
        return status < 0 ? status : IPI_ERR_NO_MEMORY;
    }
    FirstError first;
    first(IPI_SetImageSize(fresh, info.width, info.height));
    // Each step runs only while every earlier step has succeeded; the rebuilt image is copied back
    // into the caller's ref, so that handle stays valid.
    if (!first.code) first(IPI_ImageToImage(image, fresh, IPIPoint{0, 0}));
    if (!first.code) first(IPI_SetImageOffset(fresh, info.offset));
    if (!first.code) first(IPI_SetImageCalibration(fresh, info.calibration));
    if (!first.code) first(IPI_Copy(fresh, image));
    // The temporary image is disposed whether the sequence succeeded or failed.
    IPI_Dispose(fresh);
    return first.code;
}

namespace {

constexpr int kSmallImage = 25;

// dst = table[src] pixel by pixel for small images, else by one lookup; the
// table gives 0 past its end.
void LookUp8(IPIImageRef source, IPIImageRef destination, const int *table, int n)
{
    IPIImageInfo info;
    if (IPI_GetImageInfo(source, &info) < 0) {
        return;
    }
    if (info.width < kSmallImage || info.height < kSmallImage) {
        // The copy gives the destination the source's size and type before its pixels are
        // rewritten one by one.
        IPI_Copy(source, destination);
        for (int y = 0; y < info.height; ++y) {
            for (int x = 0; x < info.width; ++x) {
                float v = 0;
                IPI_GetPixelValue(destination, x, y, &v);
                const int i = static_cast<int>(v);
                IPI_SetPixelValue(destination, x, y,
                                  static_cast<float>(i >= 0 && i < n ? table[i] : 0));
            }
        }
    } else {
        IPI_UserLookup(source, 0, destination, 1, table, n);
    }
}

}  // namespace

void ReverseImage(IPIImageRef source, IPIImageRef destination)
{
    int table[kGreyEntries];
    for (int i = 0; i < kGreyEntries; ++i) {
        // Inverts grey levels: 0 becomes 255 and 200 becomes 55.
        table[i] = 255 - i;
    }
    LookUp8(source, destination, table, kGreyEntries);
}

void ReverseMask(IPIImageRef source, IPIImageRef destination)
{
    // Swaps mask values 0 and 1; any value past the table's end maps to 0.
    static const int table[2] = {1, 0};
    LookUp8(source, destination, table, 2);
}

int makeHatchedImage(IPIImageRef source, IPIImageRef destination, int style, int spacing)
{
    if (spacing < 1) {
        // A spacing below 1 would never advance the drawing loops.
        return -1;
    }
    IPIImageInfo info;
    if (IPI_GetImageInfo(source, &info) < 0) {
        return 0;
    }
    // The destination is cleared to 0 over its whole area; lines and dots are then drawn in 1.
    IPI_DrawRect(source, destination, IPIRect{0, 0, IPI_FULL, IPI_FULL}, IPI_DRAW_PAINT, 0.0f);
    // Held as long long so that k + spacing and h + w cannot overflow int.
    const long long w = info.width, h = info.height;
    auto line = [&](long long x1, long long y1, long long x2, long long y2) {
        IPI_DrawLine(destination, destination, IPIPoint{int(x1), int(y1)}, IPIPoint{int(x2), int(y2)},
                     IPI_DRAW_PAINT, 1.0f);
    };
    // Styles 1 to 3 are horizontal, vertical or both; 4 to 6 are falling, rising or both
    // diagonals; 7 is a dot grid; any other value leaves the image cleared.
    const bool horizontal = style == 1 || style == 3;
    const bool vertical = style == 2 || style == 3;
    const bool falling = style == 4 || style == 6;
    const bool rising = style == 5 || style == 6;
    if (horizontal) {
        for (long long k = 0; k < h; k += spacing) line(0, k, w, k);
    }
    if (vertical) {
        for (long long k = 0; k < w; k += spacing) line(k, 0, k, h);
    }
    if (falling) {
        // k runs to w + h so that the diagonals reach the far corner as well.
        for (long long k = 0; k < h + w; k += spacing) line(k, 0, 0, k);
    }
    if (rising) {
        // Lines of slope +1 start above the image while k is below w, e.g. from (0, -100) for k =
        // 0 in a 100-pixel-wide image.
        for (long long k = 0; k < h + w; k += spacing) line(0, k - w, w, k);
    }
    if (style == 7) {
        for (long long y = 0; y < h; y += spacing) {
            for (long long x = 0; x < w; x += spacing) {
                IPI_SetPixelValue(destination, int(x), int(y), 1.0f);
            }
        }
    }
    return 0;
}

// 0x102030 gives 16, 32 and 48.
void separateColour(int colour, int *red, int *green, int *blue)
{
    *red = Red(colour);
    *green = Green(colour);
    *blue = Blue(colour);
}

int TWN_convertIndexedColourToRGB(IPIImageRef image, const int *colourTable, int n,
                                  IPIImageRef destination)
{
    if (n < 1) {
        return -1;
    }
    // A missing image is refused before the destination is touched.
    IPIImageInfo info;
    if (int status = IPI_GetImageInfo(image, &info); status < 0) {
        return status;
    }
    // The lookup reads 256 entries whatever n is: the tables are at least
    // that long, entries past n black.
    const size_t entries = n < kGreyEntries ? kGreyEntries : static_cast<size_t>(n);
    std::vector<int> reds, greens, blues;
    try {
        reds.assign(entries, 0);
        greens.assign(entries, 0);
        blues.assign(entries, 0);
    } catch (const std::bad_alloc &) {
        return -2;
    }
    for (int i = 0; i < n; ++i) {
        separateColour(colourTable[i], &reds[i], &greens[i], &blues[i]);
    }
    WorkImages work;
    IPIImageRef rgb = 0;
    if (int status = work.create(rgb, IPI_PIXEL_RGB32); status < 0) {
        return status;
    }
    FirstError first;
    // Every plane of the RGB work image first holds the index image, so each plane's lookup maps
    // an index to that colour's channel: with table[5] = 0xFF8000, index 5 becomes 255, 128 and 0.
    first(IPI_ReplaceColorPlanes(rgb, rgb, image, image, image, 0));
    if (!first.code) first(IPI_ColorUserLookup(rgb, 0, rgb, 0, 1, reds.data(), greens.data(), blues.data()));
    if (!first.code) first(IPI_Copy(rgb, destination));
    return first.code;
}

int blendMaskWithImage(IPIImageRef mask, IPIImageRef image, IPIImageRef destination, int colour,
                       int outline, int hatchStyle, int level)
{
    IPIImageInfo maskInfo, imageInfo;
    // Needs a U8 mask and an RGB32 image of the same size; -1 otherwise, or when any work image
    // cannot be made.
    if (IPI_GetImageInfo(mask, &maskInfo) < 0 || IPI_GetImageInfo(image, &imageInfo) < 0 ||
        maskInfo.pixelType != IPI_PIXEL_U8 || imageInfo.pixelType != IPI_PIXEL_RGB32 ||
        maskInfo.width != imageInfo.width || maskInfo.height != imageInfo.height) {
        return -1;
    }
    WorkImages work;
    IPIImageRef out = 0, outside = 0, w = 0, p[3] = {}, q[3] = {};
    bool created = work.create(out, IPI_PIXEL_RGB32) == 0 &&
                   work.create(outside, IPI_PIXEL_RGB32) == 0 && work.create(w, IPI_PIXEL_U8) == 0;
    for (int i = 0; i < 3; ++i) {
        created = created && work.create(p[i], IPI_PIXEL_U8) == 0 &&
                  work.create(q[i], IPI_PIXEL_U8) == 0;
    }
    if (!created) {
        return -1;
    }
    int rgb[3];
    separateColour(colour, &rgb[0], &rgb[1], &rgb[2]);

    // The region inside the mask, tinted by the level.
    IPI_Mask(image, mask, out);
    IPI_ExtractColorPlanes(out, q[0], q[1], q[2], 0);
    for (int i = 0; i < 3; ++i) {
        // Each p plane holds the mask times one channel of the colour: the channel value where the
        // mask is 1, and 0 where it is 0.
        IPI_Multiply(mask, 0, static_cast<float>(rgb[i]), p[i]);
    }
    // Level 0 or below keeps the image unchanged inside the mask; level 1 runs three
    // IPI_COMPARE_MEAN rounds, level 2 runs two and higher levels run one.
    const int rounds = level <= 0 ? 0 : level == 1 ? 3 : level == 2 ? 2 : 1;
    for (int i = 0; i < 3; ++i) {
        if (rounds == 0) {
            IPI_Copy(q[i], p[i]);
        }
        for (int k = 0; k < rounds; ++k) {
            IPI_Compare(q[i], p[i], p[i], IPI_COMPARE_MEAN, 0.0f);
        }
    }
    // Plus the image outside the mask.
    ReverseMask(mask, w);
    IPI_Mask(image, w, outside);
    IPI_ExtractColorPlanes(outside, q[0], q[1], q[2], 0);
    for (int i = 0; i < 3; ++i) {
        IPI_Add(p[i], q[i], 0.0f, p[i]);
    }
    IPI_ReplaceColorPlanes(out, out, p[0], p[1], p[2], 0);

    // Pixels of w (0/1) drawn in the colour over the result.
    auto paint = [&] {
        for (int i = 0; i < 3; ++i) {
            IPI_Multiply(w, 0, static_cast<float>(rgb[i]), p[i]);
        }
        ReverseMask(w, w);
        IPI_Mask(out, w, out);
        IPI_ExtractColorPlanes(out, q[0], q[1], q[2], 0);
        for (int i = 0; i < 3; ++i) {
            IPI_Add(p[i], q[i], 0.0f, p[i]);
        }
        IPI_ReplaceColorPlanes(out, out, p[0], p[1], p[2], 0);
    };
    if (outline) {
        int border = 3;
        // The mask gets a border of 3 before the 3x3 inner-boundary operation, and the threshold
        // leaves w set at the boundary pixels.
        IPI_ImageBorderSize(mask, 1, &border);
        IPI_Morphology(mask, w, IPI_MORPHO_INNER_BOUNDARY, IPI_Get_MO_STD3X3Ptr());
        IPI_Threshold(w, w, 1.0f, 1.0f, 1.0f, 1);
        paint();
    }
    if (hatchStyle) {
        makeHatchedImage(mask, w, hatchStyle, hatchStyle == 7 ? 3 : 10);
        IPI_Mask(w, mask, w);
        paint();
    }
    IPI_Copy(out, destination);
    return 0;
}
