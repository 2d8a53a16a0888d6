// Image-file library: state and helpers shared by its source files (and by
// its tests). Not for use outside imageio/.
#pragma once

#include <libics.h>

#include <cstddef>
#include <memory>
#include <string>

#include "ImageIO.h"
#include "replace.h"
#include "utility.h"

namespace imageio {

// ----- settings ------------------------------------------------------------
extern int useProgressBar;          // long operations show a progress dialog
extern int defaultICSCompression;   // -1 ask at each save, 0..9 gzip level
extern int ipi16bitAlwaysUnsigned;  // 16-bit IMAQ images taken as unsigned

// ----- ICS history table ---------------------------------------------------
extern HistoryLine *historyLine;  // malloc'd, noHistoryLines records (NULL when 0)
extern int noHistoryLines;

// Permutation left by the last reordering: reformatOrder[p] is the old
// dimension that became new dimension p.
extern int reformatOrder[8];

// Default file pattern of the data-file dialogs (shared with the AVI
// dialogs).
extern char lastDataFileSpec[MAX_FILENAME_LEN];

// Message texts used by more than one source file.
extern const char *const kErrorTitle;    // "Error"
extern const char *const kWarningTitle;  // "Warning"

// Resets every setting and table above to its initial value (for tests).
void ResetLibraryState();

// ----- helpers -------------------------------------------------------------

// The gzip level for an ICS save: the setting when it is 0 or more, else the
// user's answer to the three-button compression question (0, 1 or 9).
int AskICSCompressionLevel();

// 1 when the disk that holds path has more free bytes than
// width x height x bytesPerPixel + 50 (computed in 64 bits), 0 when not, or
// the negative code of the free-space query.
int OkSpaceOnDiskForImage(int width, int height, int bytesPerPixel, const char *path);
// The arithmetic of that test, for a free-byte count given as two 32-bit
// halves (low first): 1 or 0.
int EnoughSpaceForImage(unsigned freeLow, unsigned freeHigh, int width, int height,
                        int bytesPerPixel);

// Copies at most sourceLength characters of source, cut to destSize - 1,
// and terminates dest.
void CopyBounded(char *dest, size_t destSize, const char *source, size_t sourceLength);
// Splits a caller's path (cut to MAX_PATHNAME_LEN) into the save and open
// dialogs' default directory (drive and directory, MAX_PATHNAME_LEN bytes)
// and file name (MAX_FILENAME_LEN bytes).
void SplitForDialog(const char *path, char *directory, char *file);

// History records whose key is longer than the record's key field. The
// field holds the key's first characters; the rest of the key follows the
// value's terminating NUL as a TAB, the rest and a NUL, where every reader
// of the fields as texts passes it by, so that records stay 255 bytes and
// whoever copies them whole keeps the whole key. Only a key field filled to
// its last character can have such a rest.
// Fills a cleared record with key and value (a value too long for both is
// cut; a rest that does not fit after the value is left off).
void SetHistoryRecord(HistoryLine &line, const char *key, size_t keyLength, const char *value,
                      size_t valueLength);
// The record's whole key.
std::string WholeHistoryKey(const HistoryLine &line);

// malloc for array blocks: large blocks are asked to be backed by huge
// pages, which makes filling them several times faster. Freed with free().
void *AllocateBlock(size_t bytes);

// Case-insensitive (ASCII) equality.
bool EqualNoCase(const char *a, const char *b);

// A progress dialog of the library: shown only while useProgressBar is on,
// removed when the object goes away.
class ProgressDialog {
public:
    explicit ProgressDialog(const char *title);
    ~ProgressDialog();
    ProgressDialog(const ProgressDialog &) = delete;
    ProgressDialog &operator=(const ProgressDialog &) = delete;

    // Reports a percentage; true when the user asked to cancel.
    bool Cancelled(int percent);
    void Close();

private:
    int handle_ = -1;
};

// Progress of a loop over count items, reported at every item whose number
// is a multiple of step as (int)(100.0 x i / count).
class LoopProgress {
public:
    LoopProgress(ProgressDialog &dialog, long long count, long long step);
    // Reports every point up to and including item `done`; true on cancel.
    bool Reach(long long done);
    // The next item at which a report is due (count when none is left).
    long long NextPoint() const;

private:
    ProgressDialog &dialog_;
    long long count_;
    long long step_;
    long long next_ = 0;
};

// libics switches to the "C" locale while it reads or writes a header and
// then restores the locale name it kept, a name that the C library frees at
// the switch when the locale is made of several categories. Switching to
// "C" beforehand, with a copy of the name, keeps libics away from it.
class ClassicLocale {
public:
    ClassicLocale();
    ~ClassicLocale();
    ClassicLocale(const ClassicLocale &) = delete;
    ClassicLocale &operator=(const ClassicLocale &) = delete;

private:
    std::string saved_;
};

// False for an ICS header that libics cannot read without crashing (a key
// whose value libics takes for granted is missing); every read of a header
// is checked with this first.
bool IcsHeaderSafeForLibics(const char *path);

// An ICS handle that is closed when the object goes away.
class IcsFile {
public:
    IcsFile() = default;
    ~IcsFile();
    IcsFile(const IcsFile &) = delete;
    IcsFile &operator=(const IcsFile &) = delete;

    // libics cuts longer names silently; such paths are refused here.
    Ics_Error Open(const char *path, const char *mode);
    // Closes now and gives the result (a write handle writes the file here).
    Ics_Error Close();
    ICS *get() const { return ics_; }

private:
    ICS *ics_ = nullptr;
};

// A file written in a private folder beside its destination (or, new and
// for a writer that needs no name for it, without a name in the
// destination's folder) and put in place only when the whole write
// succeeded, so that a failed or cancelled write leaves neither a partial
// file nor a damaged old one (the rules of replace.h). The writers here open
// files by a path that leads through /proc to the descriptor of the private
// folder or of the file itself. libics writes the
// file's name, without ".ics", into an ICS header and appends ".ics" to a
// name without it: ICS writers pass ".ics" as the extension, so that the
// file libics writes is the one moved into place, under the destination's
// own name (a link "latest.ics" to "run-42" keeps leading to "run-42").
class StagedFile {
public:
    // extension and byName: as for replacing::Replacement::Begin.
    explicit StagedFile(const char *destination, const char *extension = nullptr,
                        bool byName = false);
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    // Where the writer writes: NULL when there is no destination, it is
    // refused or /proc cannot reach the file, which the writer reports as the
    // file not being opened.
    char *Path() { return path_.empty() ? nullptr : path_.data(); }
    // The same file by a path of a few characters, for writers with a short
    // buffer for it that do not need its name: /proc/self/fd/<descriptor>,
    // which opens the file made for the save whatever its name leads to.
    char *ShortPath() { return shortPath_.empty() ? nullptr : shortPath_.data(); }
    // Puts the written file in place. False when it cannot be moved there.
    bool Commit() { return replacement_.Commit(); }

private:
    replacing::Replacement replacement_;
    std::string path_;
    std::string shortPath_;
};

// Writes pixels through the JPEG module's Jpg_SaveBitmapToFile into a
// StagedFile of path: 0, or 1 as the module answers. A refused destination
// (or none) fails as a file the module cannot open.
int SaveJpegFile(unsigned char *data, int rowBytes, int bitsPerPixel, int width, int height,
                 const char *path, int quality);

// Whether the file holding an opened ICS file's data can hold dataBytes of
// them (plain data all there, gzip and compress data at most their largest
// ratio smaller); false when that file is missing or not a regular file.
bool DataFileHolds(const ICS *ics, size_t dataBytes);

// An opened ICS file's data, read from their start piece by piece. Plain
// and gzip data are read by libics; compress data (a version 1 file's
// .ids.Z, or its .ids where the header says "compression compress"; libics
// takes that for gzip in a version 2 header) never reach libics's decoder,
// which follows codes a stream never defined through memory it never set:
// they are decoded here (unlzw.h), in pieces of any size, skipped as well,
// and their bytes put in the machine's order as libics puts them.
class IcsData {
public:
    explicit IcsData(ICS *ics);
    ~IcsData();
    IcsData(const IcsData &) = delete;
    IcsData &operator=(const IcsData &) = delete;

    // The next n bytes into dest; false when the data end before them or
    // are damaged, and for every call after that.
    bool Read(void *dest, size_t n);
    // Passes over the next n bytes, with the same answer.
    bool Skip(size_t n);

private:
    struct Compressed;
    bool Start();
    bool OpenCompressed();

    ICS *ics_;
    bool started_ = false;
    bool failed_ = false;
    std::unique_ptr<Compressed> compressed_;  // for compress data, once opened
};

// The bytes of data that sizes dims[0..nDims) of a type describe, SIZE_MAX
// when the product overflows (libics's own product wraps around).
size_t DataBytesOfSizes(Ics_DataType type, int nDims, const size_t dims[]);

// The name libics gives a file opened for writing: ".ids" becomes ".ics",
// any other name without ".ics" gets it appended.
std::string IcsFileName(const std::string &path);

// Hands layout, order names and labels, compression and the history table
// to an open write handle; false when libics refuses any of it.
bool DescribeFile(ICS *ics, Ics_DataType type, int nDims, const size_t dims[], int level);

// Reads every history string of an open file into a new malloc'd array
// (NULL and 0 when there is none). False when the array cannot be allocated.
bool ReadIcsHistory(ICS *ics, HistoryLine **lines, int *count);
// Makes lines (malloc'd, count records, or NULL) the history table.
void InstallHistoryTable(HistoryLine *lines, int count);

}  // namespace imageio
