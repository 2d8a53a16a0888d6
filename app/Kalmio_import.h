// Reading stage of File > Import Legacy Data File: each reader turns a file
// into a data set and the history that names it, without a window. The
// importers of Kalmio.h open the window on what these give.
#pragma once

#include "ImageIO.h"   // HistoryLine
#include "MdData.h"

// A data set read from a file and its history lines; both blocks are freed
// with the record unless handed on (TakeData, TakeHistory).
struct ImportedDataSet {
    MdData data{};
    HistoryLine *history = nullptr;
    int historyCount = 0;
    int colourMovie = 0;   // 1: the colour planes are stored blue, green, red

    ImportedDataSet() = default;
    ImportedDataSet(const ImportedDataSet &) = delete;
    ImportedDataSet &operator=(const ImportedDataSet &) = delete;
    ~ImportedDataSet();
    // Frees the data block (the history is kept).
    void FreeData();
    int AddLine(const char *key, const char *value);
};

// Each shows its own messages and, for PIC and AVI files, a progress dialog;
// the codes are those of the importers (Kalmio.h).
int ReadSdtDataSet(const char *path, ImportedDataSet &set);
int ReadBioradPICDataSet(const char *path, ImportedDataSet &set);
int ReadAVIDataSet(const char *path, ImportedDataSet &set);
