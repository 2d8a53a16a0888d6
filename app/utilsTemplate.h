// Colour tables for 8-bit display planes (0x00RRGGBB entries, pixel value p
// shows entry p) and the RGB/HLS conversions they use.
#pragma once

// A linear ramp of n entries from black to colour (entry 255 is the colour).
int makeColTable(int *table, int n, int colour);
// Blue, cyan, green, yellow, red, with entry 0 black and entry n-1 white.
void makeRainbowColTable(int *table, int n);
// The rainbow reversed, its ends still black and white.
void makeReverseRainbowColTable(int *table, int n);
// One hue whose lightness falls exponentially from white (entry 0) to
// 0.125 / maxOD at entry 255: an optical-density scale.
int makeODColTable(int *table, int n, int colour, int maxOD);
// Dark blue through white (the middle) to dark red, entry 0 black and entry
// n-1 white.
void makeSeismicColTable(int *table, int n);
// 256 grey entries with entries i1, i2 and i3 set to c1, c2 and c3, in this
// order.
int makeCountColTable(int *table, int i1, int c1, int i2, int c2, int i3, int c3);
// 256 grey entries on a logarithmic scale with gain and offset.
int createLogColTable(int *table, int gain, int offset);
// Every channel c of n entries becomes gain * c + offset, limited to 0..255.
int adjustColTable(int *table, int n, double gain, double offset);

// RGB/HLS (red, green, blue, lightness and saturation 0..1; hue in degrees
// 0..360, 32767 when undefined, for greys).
double max_of(double a, double b, double c);
double min_of(double a, double b, double c);
int TWN_RGBToHLS(double r, double g, double b, double *h, double *l, double *s);
// One channel from the HLS helpers m1, m2 at the given hue.
double RGB(double m1, double m2, double hue);
int TWN_HLSToRGB(double h, double l, double s, double *r, double *g, double *b);

// ---------------------------------------------------------------------------
// Histograms, number formatting and image utilities over the image-object
// library (vision/ipi.h). Image arguments are image references.

#include "ipi.h"

// Counts n values into nBins bins of equal width over min .. max; a value
// within 1.0001 x the range above min (max itself included) goes to the last
// bin; values below min, further above max, NaN and infinities are not
// counted. 0, -1 (n < 0), -2 (nBins < 1), -3 (max == min); on failure the
// histogram is not written.
int makeHistogram(const float *values, int n, int *histogram, int nBins, float min, float max);
// Histogram of an image (inside mask when not 0) in nClasses classes over
// min .. max (both 0: the image's own range), each class one unit of the
// scaled image; the report (may be NULL) in the image's units. The image is
// not changed. 0 or the first failing call's code.
int imageHistogram(IPIImageRef image, IPIImageRef mask, int nClasses, float min, float max,
                   int *histogram, IPIHistoReport *report);
// "0", or the value with 3 significant digits: %.2e below 0.01 and from
// 1000, else %.3f, %.2f, %.1f or %.0f. 0.
int formatFloatToString(float value, char *text);
// destination = (source - its minimum) x 255 / (its range); a constant image
// gives 0 everywhere.
void Normalise(IPIImageRef source, IPIImageRef destination);
// destination = (source - min) x 255 / (max - min), in the destination's
// pixel type. 0, or -1 when max equals min (nothing changed).
int rescaleImageTo8bits(IPIImageRef source, IPIImageRef destination, float min, float max);
// change 0: *border = the image's border. Otherwise the image gets the
// border *border, keeping its pixels, offset and calibration. 0, -200 (image
// reference below 1), 5 (border NULL), -308 (negative border) or the first
// failing call's code.
int IPI_ImageBorderSize(IPIImageRef image, int change, int *border);
// 8-bit inversion 255 - v.
void ReverseImage(IPIImageRef source, IPIImageRef destination);
// Mask inversion: 0 becomes 1, anything else 0.
void ReverseMask(IPIImageRef source, IPIImageRef destination);
// destination: the source's size, 0 with lines or dots of 1 (styles 1..7:
// horizontal, vertical, grid, two diagonals, cross-hatch, dots); 0, or -1
// for spacing < 1 (nothing drawn).
int makeHatchedImage(IPIImageRef source, IPIImageRef destination, int style, int spacing);
// The channels of 0x00RRGGBB.
void separateColour(int colour, int *red, int *green, int *blue);
// An 8-bit image shown through a colour table of n entries becomes RGB in
// destination; pixels at or past n become black. 0, -1 (n < 1), -2 (no
// memory) or the first failing call's code (-200 for no such image); on a
// failure the destination is unchanged.
int TWN_convertIndexedColourToRGB(IPIImageRef image, const int *colourTable, int n,
                                  IPIImageRef destination);
// destination: the RGB image with the region of the 0/1 mask tinted with
// colour (level 0 none, 1 light .. 3 and more strong), optionally outlined
// and hatched in the colour. Setting an outline gives the mask a border of
// 3. 0, or -1 unless the mask is 8-bit and the image RGB of the same size.
int blendMaskWithImage(IPIImageRef mask, IPIImageRef image, IPIImageRef destination, int colour,
                       int outline, int hatchStyle, int level);
