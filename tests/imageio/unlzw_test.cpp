// The decoder of compress's .Z data: what the compress program writes at
// every code width reads back exactly, in pieces of any size; streams that
// name codes they never defined, or are not compress data, are damaged.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ics_fixtures.h"
#include "unlzw.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Data that fill compress's table and make it clear the table: runs,
// ramps, bytes of a few values and noise, in random lengths.
Bytes MixedData(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes data;
    data.reserve(size + 40000);
    while (data.size() < size) {
        const unsigned kind = random() % 4;
        const size_t length = 1 + random() % 20000;
        const unsigned char base = static_cast<unsigned char>(random());
        for (size_t i = 0; i < length; ++i) {
            switch (kind) {
            case 0: data.push_back(static_cast<unsigned char>(random())); break;
            case 1: data.push_back(static_cast<unsigned char>(base + i * 3)); break;
            case 2: data.push_back(base); break;
            default: data.push_back(static_cast<unsigned char>(random() % 6)); break;
            }
        }
    }
    data.resize(size);
    return data;
}

// What `compress -b bits` makes of data.
Bytes Compress(const Bytes &data, int bits)
{
    icsfixture::TempDir dir;
    const std::string path = dir.File("data");
    icsfixture::WriteText(path, std::string(data.begin(), data.end()));
    if (!icsfixture::CompressFile(path, bits)) {
        return {};
    }
    const std::string stream = icsfixture::ReadText(path + ".Z");
    return Bytes(stream.begin(), stream.end());
}

// Decodes a stream in pieces of the given size, as far as it goes.
struct Decoded {
    Bytes bytes;
    bool damaged = false;
};

Decoded Decode(const Bytes &stream, size_t piece, size_t limit = SIZE_MAX)
{
    Decoded result;
    std::FILE *f = fmemopen(const_cast<unsigned char *>(stream.data()), stream.size(), "rb");
    if (!f) {
        ADD_FAILURE() << "fmemopen";
        return result;
    }
    {
        unlzw::Decoder decoder(f);
        Bytes buffer(piece);
        while (result.bytes.size() < limit) {
            const size_t n = decoder.Read(buffer.data(), piece);
            result.bytes.insert(result.bytes.end(), buffer.begin(), buffer.begin() + long(n));
            if (n < piece) {
                break;
            }
        }
        result.damaged = decoder.Damaged();
    }
    std::fclose(f);
    return result;
}

Bytes Stream(unsigned char flags, const std::vector<std::pair<unsigned, int>> &codes)
{
    const std::string stream = icsfixture::LzwStream(flags, codes);
    return Bytes(stream.begin(), stream.end());
}

TEST(Unlzw, WhatCompressWritesReadsBackAtEveryWidth)
{
    // 9-bit codes only while the table has room: what compress writes with
    // -b 9 beyond that, compress -d cannot read either.
    const Bytes small = MixedData(200, 7);
    const Bytes large = MixedData(size_t(3) << 20, 11);
    for (int bits = 9; bits <= 16; ++bits) {
        const Bytes &data = bits == 9 ? small : large;
        const Bytes stream = Compress(data, bits);
        ASSERT_GT(stream.size(), 3u) << bits;
        for (size_t piece : {size_t(1), size_t(4093), size_t(1) << 20, data.size() + 1}) {
            if (piece == 1 && data.size() > 300000) {
                continue;  // byte by byte only where it is quick
            }
            SCOPED_TRACE("-b " + std::to_string(bits) + ", pieces of " + std::to_string(piece));
            const Decoded d = Decode(stream, piece);
            EXPECT_FALSE(d.damaged);
            EXPECT_TRUE(d.bytes == data) << d.bytes.size() << " bytes of " << data.size();
        }
    }
    // Byte by byte across table clears too, for the first 300 000 bytes.
    const Decoded d = Decode(Compress(large, 16), 1, 300000);
    EXPECT_TRUE(Bytes(d.bytes.begin(), d.bytes.begin() + 300000) ==
                Bytes(large.begin(), large.begin() + 300000));
}

TEST(Unlzw, DroppedBytesAreDecodedAlike)
{
    const Bytes data = MixedData(size_t(1) << 20, 3);
    const Bytes stream = Compress(data, 12);
    std::FILE *f = fmemopen(const_cast<unsigned char *>(stream.data()), stream.size(), "rb");
    ASSERT_NE(f, nullptr);
    unlzw::Decoder decoder(f);
    Bytes tail(1000);
    EXPECT_EQ(decoder.Read(nullptr, data.size() - 1000), data.size() - 1000);
    EXPECT_EQ(decoder.Read(tail.data(), 1000), 1000u);
    EXPECT_TRUE(tail == Bytes(data.end() - 1000, data.end()));
    EXPECT_EQ(decoder.Read(tail.data(), 1), 0u);  // the end
    EXPECT_FALSE(decoder.Damaged());
    std::fclose(f);
}

// A code the stream has not defined ends it as damaged, whatever the table
// holds from before; so does anything that is not compress data. A stream
// that merely ends gives what it holds.
TEST(Unlzw, UndefinedCodesAndForeignDataAreDamage)
{
    const unsigned char block16 = 0x80 | 16;
    std::vector<std::pair<unsigned, int>> fullNineBitTable = {{'a', 9}};
    // 255 codes fill the 9-bit table up to 511 (block mode: 257 on).
    for (int i = 0; i < 255; ++i) {
        fullNineBitTable.push_back({'a', 9});
    }
    auto with = [](std::vector<std::pair<unsigned, int>> codes,
                   std::vector<std::pair<unsigned, int>> more) {
        codes.insert(codes.end(), more.begin(), more.end());
        return codes;
    };
    const struct {
        const char *name;
        Bytes stream;
        size_t good;  // bytes given before the damage
    } damaged[] = {
        // Largest width 8, no block mode: no entry is ever made, and the
        // next free code (256) names nothing, once or again and again.
        {"the next code of a table that cannot grow", Stream(8, {{'A', 9}, {256, 9}}), 1},
        {"the same, repeated", Stream(8, {{'A', 9}, {256, 9}, {256, 9}, {256, 9}}), 1},
        // Largest width 9: after 255 codes the table is full at 512 and the
        // codes widen to 10 bits; 512 names nothing.
        {"the next code of a full 9-bit table",
         Stream(0x80 | 9, with(fullNineBitTable, {{512, 10}})), 256},
        {"a code past the next one", Stream(block16, {{'a', 9}, {'b', 9}, {259, 9}}), 2},
        {"a first code that is not a byte", Stream(block16, {{300, 9}}), 0},
        {"a clear as the first code", Stream(block16, {{256, 9}}), 0},
        {"a table entry named after a clear",
         Stream(block16, {{'a', 9}, {'b', 9}, {'c', 9}, {257, 9}, {256, 9}, {0, 9}, {0, 9},
                          {0, 9}, {'d', 9}, {258, 9}}),
         6},
        {"a code width above 16", {0x1f, 0x9d, 0x80 | 17, 'a', 0}, 0},
        {"not compress data", {0x1f, 0x8b, 0x08, 0, 0, 0}, 0},
        {"a header cut short", {0x1f, 0x9d}, 0},
    };
    for (const auto &c : damaged) {
        SCOPED_TRACE(c.name);
        for (size_t piece : {size_t(1), size_t(4096)}) {
            const Decoded d = Decode(c.stream, piece);
            EXPECT_TRUE(d.damaged);
            EXPECT_EQ(d.bytes.size(), c.good);
        }
    }

    // Defined codes: the entry a code makes itself, and entries of the table.
    const Decoded kwkwk = Decode(Stream(block16, {{'a', 9}, {257, 9}, {258, 9}}), 64);
    EXPECT_FALSE(kwkwk.damaged);
    EXPECT_EQ(std::string(kwkwk.bytes.begin(), kwkwk.bytes.end()), "aaaaaa");
    // Cut anywhere, a stream gives what it holds, undamaged.
    const Bytes data = MixedData(20000, 5);
    const Bytes stream = Compress(data, 16);
    for (size_t cut : {size_t(3), size_t(4), stream.size() / 2, stream.size() - 1}) {
        const Decoded d = Decode(Bytes(stream.begin(), stream.begin() + long(cut)), 4096);
        EXPECT_FALSE(d.damaged) << cut;
        EXPECT_LT(d.bytes.size(), data.size());
        EXPECT_TRUE(Bytes(data.begin(), data.begin() + long(d.bytes.size())) == d.bytes) << cut;
    }
}

}  // namespace
