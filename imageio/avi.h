// AVI movies: one movie open at a time, written or read frame by frame.
//
// A movie is opened with AVI_Init (for writing or for reading), its frames
// are written in order 0, 1, 2, ... or read by index in any order, and it is
// closed with AVI_Close. A second movie can be opened only after the first
// was closed.
//
// Movies are written as one uncompressed video stream (8-bit frames with a
// 256-entry palette, or 24-bit frames), every frame a key frame. Reading
// delivers uncompressed 8, 16, 24 and 32-bit movies as they are stored, and
// decodes compressed movies (MJPEG, MPEG-4, DV, ...) into 24-bit frames.
//
// Frames as callers hold them: `height` rows of `rowBytes` bytes, no padding.
// 8 bits: one palette index per pixel. 24 bits: AVI_WriteData takes red,
// green, blue per pixel; frames read back hold blue, green, red. Frames read
// back have the bottom row of the picture first.
//
// Colour tables are 256 ints 0x00RRGGBB.
#pragma once

enum {
    AVI_MODE_WRITE = 0,
    AVI_MODE_READ = 1,
};

// Result codes; AVI_ShowError gives their texts.
enum {
    AVI_ERR_VERSION = -1,         // the video libraries are too old
    AVI_ERR_PARAMETER = -2,       // unknown mode, bad argument, or a movie is already open
    AVI_ERR_FILE = -3,            // the movie cannot be opened or created, is not an AVI
                                  // movie, has no video stream, or is cut short
    AVI_ERR_INTERNAL = -4,        // bad stream format, frame write failed, no such frame
    AVI_ERR_MEMORY = -5,          // frame too large, or memory for it cannot be had
    AVI_ERR_COMPRESSION = -6,     // the movie's compression cannot be decoded
    AVI_ERR_CANCELED = -7,        // (not returned)
    AVI_ERR_NO_COMPRESSOR = -8,   // no decoder for the movie's compression
    AVI_ERR_NOT_ENOUGH_MEMORY = -9,   // memory ran out while decoding a frame
    AVI_ERR_BUFFER_TOO_SMALL = -10,   // (not returned)
};

// Opens a movie. mode AVI_MODE_WRITE: rowBytes, height, frameRate,
// pixelDepth (8 or 24) and colourTable are inputs; the width is
// rowBytes / (pixelDepth / 8); nbFrames is not used. An 8-bit movie takes
// colourTable as its palette, or a grey ramp when colourTable is NULL.
// mode AVI_MODE_READ: all five ints and colourTable (when not NULL) are
// outputs: the row bytes and height of the frames the readers deliver, the
// number of frames, frames per second (rate / scale of the stream, 0 when the
// scale is 0), bits per pixel (24 for compressed movies) and the movie's
// palette (entries the movie does not hold keep their earlier values).
// path holds at most 259 characters. Returns 0 or a negative AVI_ERR_ code;
// a failed AVI_Init leaves nothing open.
int AVI_Init(short mode, const char *path, int *rowBytes, int *height, int *nbFrames,
             int *frameRate, int *pixelDepth, int *colourTable);

// Writes frame frameIndex (which must be the number of frames written so
// far). flip nonzero stores the frame upside down, so that the caller's first
// row is the top of the picture. The frame is not changed. 0, -4 (write
// failed, wrong index, movie full or not open for writing) or -5.
int AVI_WriteData(const void *frame, int frameIndex, int flip);

// As AVI_WriteData; in a 24-bit movie the frame holds 4 bytes per pixel and
// each pixel's first three bytes are stored in their own order.
int AVI_Write(const void *frame, int frameIndex, int flip);

// Reads frame frameIndex (0 .. nbFrames - 1) into buffer: height rows of
// rowBytes bytes as AVI_Init reported them, the bottom row of the picture
// first. 0, -3 (the file cannot be read or is cut short), -4 (no such frame,
// the frame cannot be decoded, or no movie open for reading) or -9.
int AVI_ReadData(void *buffer, int frameIndex);

// As AVI_ReadData; frames of more than 16 bits per pixel arrive with 4 bytes
// per pixel: a 24-bit pixel's three bytes followed by a copy of its first.
int AVI_Read(void *buffer, int frameIndex);

// Closes the movie (writing finishes the file). 1 when every frame write and
// the finishing of the file succeeded (after reading: when the last frame
// read succeeded), else 0.
int AVI_Close(void);

// Bytes the reader of the movie open for reading holds while its frames are
// read (the decoder's pictures and the converted frame), beside what the
// caller takes for them; 0 when no movie is open for reading. A caller that
// compares its own buffers with the memory available adds these.
long long AVI_ReadingBytes(void);

// Copies the text of a result code (at most 44 characters and the NUL) into
// text; "Error Unknown" for codes not listed above. Returns 0.
int AVI_ShowError(int code, char *text);
