// Image spaces: the current one, and releasing one.
#include "ImageSpace.h"

#include "WorkSpace.h"
#include "toolbox.h"
#include "userint.h"

#include <cstdlib>

int cacheBitmaps = 1;

namespace {

int currentImageSpaceIndex = 0;

}  // namespace

int InitialiseImageSpaceControl(void)
{
    currentImageSpaceIndex = 0;
    return 0;
}

void SetCurrentImageSpaceIndex(int index)
{
    currentImageSpaceIndex = index;
}

int GetCurrentImageSpaceIndex(void)
{
    return currentImageSpaceIndex;
}

ImageSpace *GetCurrentImageSpace(void)
{
    WorkSpace *ws = GetCurrentWorkSpace();
    if (!ws || currentImageSpaceIndex < 0) {
        return nullptr;
    }
    return static_cast<ImageSpace *>(
        ListGetPtrToItem(ws->imageSpaces, static_cast<size_t>(currentImageSpaceIndex)));
}

int DiscardImageSpace(ImageSpace *is)
{
    if (!is) {
        return 0;
    }
    free(is->data.data);
    is->data.data = nullptr;
    is->data.daa = nullptr;   // pointed into the block
    free(is->history);
    is->history = nullptr;
    is->historyCount = 0;
    free(is->colourTable);
    is->colourTable = nullptr;
    // originalColourTable and ringIds stay: the image clipboard and the
    // windows pasted from it share them with the window they came from.
    if (is->panel > 0) {
        DiscardPanel(is->panel);
    }
    is->panel = 0;
    if (is->cachedBitmaps) {
        for (int i = 0; i < is->cachedBitmapCount; ++i) {
            if (is->cachedBitmaps[i] > 0) {
                DiscardBitmap(is->cachedBitmaps[i]);
            }
        }
    }
    free(is->cachedBitmaps);
    is->cachedBitmaps = nullptr;
    is->cachedBitmapCount = 0;
    is->currentBitmap = 0;
    free(is->title);
    is->title = nullptr;
    return 0;
}
