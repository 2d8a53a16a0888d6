// ICS files for tests, written through libics in a temporary folder.
#pragma once

#include <libics.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace icsfixture {

// A folder under $TMPDIR (or /tmp) removed with everything in it when the
// object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &Path() const { return path_; }
    // Path of a file in the folder.
    std::string File(const std::string &name) const { return path_ + "/" + name; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> Entries() const;

private:
    std::string path_;
};

struct IcsSpec {
    Ics_DataType type = Ics_uint16;
    std::vector<size_t> dims;           // x first
    std::vector<unsigned char> data;    // in the machine's byte order
    int level = 0;                      // 0 uncompressed, else gzip level
    int version = 2;                    // 1: .ics with a separate .ids, 2: one file
    bool bigEndian = false;             // version 2 header with its data in a
                                        // separate big-endian file <path>.raw
    int compressBits = 0;               // version 1 with its .ids replaced by
                                        // what `compress -b` makes of it (.ids.Z)
    std::vector<std::pair<std::string, std::string>> history;
};

// Writes the file; returns the libics error of the first call that failed
// (IcsErr_Ok when the file was written).
Ics_Error WriteIcs(const std::string &path, const IcsSpec &spec);

// Element data of count elements of a libics type whose values are made of
// their index (value = index * 3 + 1, wrapped to the type).
std::vector<unsigned char> Ramp(Ics_DataType type, size_t count);

// A file description of the type and sizes whose data is Ramp over all its
// elements.
IcsSpec RampSpec(Ics_DataType type, const std::vector<size_t> &dims);

// Writes text as a file (for hand-written headers).
void WriteText(const std::string &path, const std::string &text);
std::string ReadText(const std::string &path);

// Replaces a file by what `compress -b bits` makes of it, path.Z; false
// when compress fails.
bool CompressFile(const std::string &path, int bits);

// compress's .Z data made by hand: its header with the given flags byte
// (largest width and block mode), then codes of the given widths, least
// significant bit first.
std::string LzwStream(unsigned char flags, const std::vector<std::pair<unsigned, int>> &codes);

}  // namespace icsfixture
