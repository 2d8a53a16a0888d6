// Image spaces: the records behind the image windows, and which one of the
// current workspace is current.
#pragma once

#include "ImageSpaceRecord.h"

// Display-bitmap cache option: 1 keeps one bitmap per plane of dimension 3.
extern int cacheBitmaps;

int InitialiseImageSpaceControl(void);
void SetCurrentImageSpaceIndex(int index);
int GetCurrentImageSpaceIndex(void);
// The current image space of the current workspace, or null.
ImageSpace *GetCurrentImageSpace(void);
// Releases what the record owns alone: data block, history, colour table in
// use, title, display bitmaps and their slot array, and its panel; those
// pointers are left null. The original colour table and the ring-id table
// may be shared with copies of the record and stay. Nothing for null.
int DiscardImageSpace(ImageSpace *imageSpace);
