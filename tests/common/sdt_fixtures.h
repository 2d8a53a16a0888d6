// SDT files built byte by byte for the tests: a 42-byte file header, an info
// block, a setup block, a 512-byte measurement description, then the data
// blocks, each a 22-byte block header and its counts.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace sdtfixture {

using Bytes = std::vector<uint8_t>;

// Writes the low n bytes of value at offset at, least significant first, and grows b when it is
// too short; Put(b, 0, 0x28F, 2) gives 8F 02.
inline void Put(Bytes &b, size_t at, uint64_t value, int n)
{
    if (b.size() < at + size_t(n)) b.resize(at + size_t(n));
    for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(value >> (8 * i));
}
inline void PutF32(Bytes &b, size_t at, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Put(b, at, bits, 4);
}
inline void PutText(Bytes &b, size_t at, const std::string &s)
{
    if (b.size() < at + s.size()) b.resize(at + s.size());
    std::memcpy(b.data() + at, s.data(), s.size());
}

// Each count is cut to its low 16 bits and takes two bytes, so three values give six bytes and an
// empty list gives an empty block.
inline Bytes Counts16(const std::vector<uint32_t> &values)
{
    Bytes b;
    for (size_t i = 0; i < values.size(); ++i) Put(b, 2 * i, values[i], 2);
    return b;
}
inline Bytes Counts32(const std::vector<uint32_t> &values)
{
    Bytes b;
    for (size_t i = 0; i < values.size(); ++i) Put(b, 4 * i, values[i], 4);
    return b;
}

// A one-member ZIP archive (local header and deflated data) of raw.
inline Bytes Zip(const Bytes &raw)
{
    z_stream z{};
    // Negative window bits make raw deflate data with no zlib header or trailer, which is the form
    // a ZIP member stores.
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Sized by deflateBound so that the single Z_FINISH call below can finish the stream; the
    // buffer is then cut to what was actually written.
    Bytes packed(deflateBound(&z, uLong(raw.size())));
    z.next_in = const_cast<Bytef *>(raw.data());
    z.avail_in = uInt(raw.size());
    z.next_out = packed.data();
    z.avail_out = uInt(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    Bytes b;
    // ZIP local header: signature, version needed 20, method at 8, CRC-32 at 14, packed and raw
    // sizes at 18 and 22, and a name length of 10 at 26 for the name at 30; the bytes left unset
    // stay zero.
    Put(b, 0, 0x04034b50, 4);
    Put(b, 4, 20, 2);
    Put(b, 8, Z_DEFLATED, 2);
    Put(b, 14, crc32(0, raw.data(), uInt(raw.size())), 4);
    Put(b, 18, packed.size(), 4);
    Put(b, 22, raw.size(), 4);
    Put(b, 26, 10, 2);
    PutText(b, 30, "data_block");
    b.insert(b.end(), packed.begin(), packed.end());
    return b;
}

constexpr uint16_t kType32 = 0x100, kTypeZip = 0x1000;

struct Block {
    uint16_t type;
    Bytes payload;  // what follows the block header
};

// Measurement description offsets used below.
enum : size_t { kTacR = 64, kTacG = 68, kAdcRe = 82, kIncr = 113, kScanX = 173, kScanY = 177,
                kImageX = 309, kImageY = 313 };

struct SdtFile {
    std::string info = "*IDENTIFICATION\r\n  Title     : Test\r\n*END\r\n";
    std::string setup = std::string("*SETUP\r\n  SP_MODE = 1\r\n\0after", 30);
    Bytes md = Bytes(512);
    std::vector<Block> blocks;
    int32_t dataBlockLength = -1;  // -1: the first block's payload size
    int16_t dataBlockCount = -1;   // -1: the number of blocks
    std::vector<size_t> fileOrder;  // order of the blocks in the file (chain order when empty)

    // Writes into the measurement description and returns the file itself, so calls can be
    // chained.
    SdtFile &Set(size_t at, uint64_t value, int n)
    {
        Put(md, at, value, n);
        return *this;
    }
    SdtFile &Shape(int scanY, int scanX, int adcRe)
    {
        Set(kScanY, uint32_t(scanY), 4).Set(kScanX, uint32_t(scanX), 4);
        return Set(kAdcRe, uint16_t(adcRe), 2);
    }

    // The file's bytes, with the offsets of its parts.
    Bytes Build(int64_t *mdAt = nullptr, std::vector<size_t> *blockAt = nullptr) const
    {
        // The 42-byte file header holds the offset and length of the info block (2, 6), the setup
        // block (8, 12) and the description (24, 30); the data-block fields at 14, 18 and 20 are
        // filled in once the blocks are placed.
        Bytes b(42);
        Put(b, 0, 0x28F, 2);
        size_t at = 42;
        Put(b, 2, at, 4);
        Put(b, 6, info.size(), 2);
        PutText(b, at, info);
        at += info.size();
        Put(b, 8, at, 4);
        Put(b, 12, setup.size(), 2);
        PutText(b, at, setup);
        at += setup.size();
        Put(b, 24, at, 4);
        Put(b, 28, 1, 2);
        Put(b, 30, md.size(), 2);
        Put(b, 32, 0x5555, 2);
        if (mdAt) *mdAt = int64_t(at);
        b.insert(b.end(), md.begin(), md.end());
        std::vector<size_t> order = fileOrder;
        if (order.empty()) {
            order.resize(blocks.size());
            std::iota(order.begin(), order.end(), size_t(0));
        }
        // The first pass places the blocks in file order; for two blocks with 8-byte payloads
        // starting at s, they sit at s and s+30, and at ends at s+60.
        std::vector<size_t> offset(blocks.size());
        at = b.size();
        for (size_t k : order) {
            offset[k] = at;
            at += 22 + blocks[k].payload.size();
        }
        for (size_t k : order) {
            Bytes header(22);
            // Each header holds its data's offset and the offset of the next block in chain order
            // k+1, not in file order; the last block in the chain points to the end of the file.
            Put(header, 2, offset[k] + 22, 4);
            Put(header, 6, k + 1 < blocks.size() ? offset[k + 1] : at, 4);
            Put(header, 10, blocks[k].type, 2);
            Put(header, 18, blocks[k].payload.size(), 4);
            b.insert(b.end(), header.begin(), header.end());
            b.insert(b.end(), blocks[k].payload.begin(), blocks[k].payload.end());
        }
        // The first block field names chain block 0 wherever fileOrder put it.
        Put(b, 14, blocks.empty() ? 0 : offset[0], 4);
        Put(b, 18, uint16_t(dataBlockCount >= 0 ? dataBlockCount : int(blocks.size())), 2);
        Put(b, 20, uint32_t(dataBlockLength >= 0 ? dataBlockLength
                                                 : int32_t(blocks.empty() ? 0 : blocks[0].payload.size())),
            4);
        if (blockAt) *blockAt = offset;
        return b;
    }
};

}  // namespace sdtfixture
