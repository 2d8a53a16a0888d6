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
