// Processing > Arithmetic: the dialog in which two image windows of the
// current workspace and an operation are picked. OK is handled with the
// image windows (HYB_Funcs_arithmetic.cpp).
#include "Kalmio.h"

#include "ImageSpace.h"
#include "Kalmio_ui.h"
#include "WindowMenu.h"
#include "WorkSpace.h"

#include "toolbox.h"
#include "userint.h"

void cbArithmetic(int, int, void *, int)
{
    displayArithmeticPanel();
}

int displayArithmeticPanel(void)
{
    const WorkSpace *ws = GetCurrentWorkSpace();
    if (!ws) {
        return -1;
    }
    const int rings[] = {ARITHMETIC_IMAGE1, ARITHMETIC_IMAGE2};
    for (int ring : rings) {
        ClearListCtrl(arithmeticPanel, ring);
        SetCtrlVal(arithmeticPanel, ring, 0);
    }
    // One item per image window, valued with its position in the list.
    for (int i = 1; i <= ws->nImageSpaces; ++i) {
        const auto *is = static_cast<const ImageSpace *>(
            ListGetPtrToItem(ws->imageSpaces, static_cast<size_t>(i)));
        if (!is) {
            return -1;
        }
        for (int ring : rings) {
            InsertListItem(arithmeticPanel, ring, -1, is->title ? is->title : "", i);
        }
    }
    // No item is valued 0: both rings stay on the first image window.
    for (int ring : rings) {
        SetCtrlVal(arithmeticPanel, ring, 0);
    }
    return WindowMenuDisplayPanel(arithmeticPanel);
}
