// Colour tables and the RGB/HLS conversions (Foley and van Dam's model).
#include "utilsTemplate.h"

#include "analysis.h"
#include "toolbox.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kGreyEntries = 256;
constexpr int kWhite = 0xFFFFFF;
constexpr double kUndefinedHue = 32767.0;

int Limit(int c) { return c < 0 ? 0 : c > 255 ? 255 : c; }

// Channels beyond 0..255 (tables longer than 256 entries, odd gains) stay
// in their own byte.
int Pack(int r, int g, int b) { return (Limit(r) << 16) | (Limit(g) << 8) | Limit(b); }

int Rounded(double v) { return Limit(RoundRealToNearestInteger(v)); }

// Truncation toward zero of a channel value, NaN giving 0.
int Truncated(double v)
{
    if (!(v > 0.0)) {
        return 0;
    }
    return v >= 255.0 ? 255 : static_cast<int>(v);
}

int Red(int colour) { return (colour >> 16) & 0xFF; }
int Green(int colour) { return (colour >> 8) & 0xFF; }
int Blue(int colour) { return colour & 0xFF; }

}  // namespace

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
    return 0;
}

void makeRainbowColTable(int *table, int n)
{
    if (n <= 0) {
        return;
    }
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
            table[i] = Pack(255, U(t1 - (i - t2)), 0);
        }
    }
    table[0] = 0;
    table[n - 1] = kWhite;
}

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

int makeODColTable(int *table, int n, int colour, int maxOD)
{
    double h = 0.0, l = 0.0, s = 0.0;
    TWN_RGBToHLS(Red(colour) / 255.0, Green(colour) / 255.0, Blue(colour) / 255.0, &h, &l, &s);
    const double k = std::log(0.125 / maxOD) / 255.0;
    for (int i = 0; i < n; ++i) {
        double lightness = std::exp(k * i);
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
    const int half = n / 2 + n % 2;
    std::vector<int> od(static_cast<size_t>(half));
    makeODColTable(od.data(), half, 0x0000FF, 6);
    for (int i = 0; i < half; ++i) {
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

int makeCountColTable(int *table, int i1, int c1, int i2, int c2, int i3, int c3)
{
    for (int i = 0; i < kGreyEntries; ++i) {
        table[i] = i * 0x010101;
    }
    const int at[3] = {i1, i2, i3};
    const int colour[3] = {c1, c2, c3};
    for (int k = 0; k < 3; ++k) {
        if (at[k] >= 0 && at[k] < kGreyEntries) {
            table[at[k]] = colour[k];
        }
    }
    return 0;
}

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
    if (r == max) {
        hue = bc - gc;
    } else if (g == max) {
        hue = 2.0 + rc - bc;
    } else if (b == max) {
        hue = 4.0 + gc - rc;
    }
    hue *= 60.0;
    if (hue < 0.0) {
        hue += 360.0;
    }
    *h = hue;
    return 0;
}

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

int TWN_HLSToRGB(double h, double l, double s, double *r, double *g, double *b)
{
    const double m2 = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double m1 = 2.0 * l - m2;
    if (s == 0.0) {
        *r = *g = *b = l;
        return 0;
    }
    *r = RGB(m1, m2, h + 120.0);
    *g = RGB(m1, m2, h);
    *b = RGB(m1, m2, h - 120.0);
    return 0;
}
