// SDT files: photon counts of time-correlated single photon counting, a curve
// of counts over the time channels for one point or for every pixel of a
// scanned image.
//
// Both readers open the file for binary reading and close it before they
// return. Neither shows a message.
#pragma once

#include <cstdint>

// What ReadSdtData read. Owned by the caller.
struct SdtDataInfo {
    int32_t height;        // rows (1 for a single decay curve)
    int32_t width;         // columns (1 for a single decay curve)
    int16_t timeChannels;  // counts per pixel
    float timeRange;       // time span of a curve, in the file's unit
    // The array's block (daa.h): the counts first, time channel fastest, then
    // the column, then the row. One free() releases it.
    uint16_t *data;
    // Counts of 32-bit blocks above 65535, held at 65535 in data.
    int64_t heldCounts;
    // Data blocks the file holds, and how many of them were not read (the
    // blocks of further data sets, such as other detector channels).
    int32_t blocks;
    int32_t blocksLeftOut;
};

// Reads the counts of the file's first data set into a three-dimensional
// array of 2-byte elements, rows x columns x time channels (lower bounds 0):
// *top receives its top pointer, so that top[y][x] points at the counts of
// pixel (y, x). The counts are divided by the measurement's increment when
// that is above 1; 32-bit counts above 65535 are held at 65535 first
// (info->heldCounts tells how many). On failure info->data and *top are null.
//
// The blocks are one per pixel when there are at least as many as pixels
// and each holds one curve; otherwise the first block holds the data set (a
// single decay curve up to 4096 counts, else an image).
//
// 0, or:
//   -10 the file cannot be opened
//   -11 to -16 the file header cannot be read
//   -17 to -26 the measurement description cannot be read
//   -27 no memory for the array, or dimensions it cannot hold
//   -28 the array cannot be laid out
//   -32, -33 one block per pixel: a seek fails; a block header (which holds
//       the next block's offset) or its counts cannot be read
//   -35, -36 a single decay curve: the seek fails; its counts cannot be read
//   -37, -38 an image in one block: the seek fails; its counts cannot be read
// "Cannot be read" includes counts the block does not hold, compressed data
// that does not inflate, and element types other than 16- and 32-bit counts.
int ReadSdtData(const char *path, SdtDataInfo *info, void **top);

// Renders the file's info block, setup block and first measurement
// description as one text (malloc'd, NUL-terminated; the caller frees it):
// "INFO BLOCK:\n", the info bytes as they stand, "SETUP BLOCK:\n", the setup
// bytes, "FIRST MEASUREMENT DESCRIPTION BLOCK:\n" and one "name: value\n"
// line per field. The raw blocks may hold zero bytes of their own.
// *text is null on failure.
//
// 0, or:
//   -1 the file cannot be opened
//   -2 no memory for the text
//   -4 to -12 a header field cannot be read
//   -13, -14 the info block: the seek fails; it is short
//   -15, -16 the setup block: the seek fails; it is short
//   -17 the seek to the measurement description fails
//   -20 a field of the measurement description cannot be read
int ReadSdtInfo(const char *path, char **text);
