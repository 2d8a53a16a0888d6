// Decoding of the data that the Unix `compress` program writes (.Z files):
// LZW codes of 9 to 16 bits, least significant bit first, after a 3-byte
// header (0x1f 0x9d, then the largest code width and the block-mode flag).
//
// The decoder hands its output out in pieces of any size and never holds
// more than one code's string beside its tables, so that data of any size
// read piece by piece, and skipped. Every code must be one the stream has
// defined by then: a literal, the clear code in block mode, an entry of the
// table, or the one entry that the code itself defines (the "KwKwK" case,
// only while the table still has room for it). Anything else, a header that
// is not compress's or a width above 16 bits, makes the stream damaged, and
// nothing of its tables that it did not set is ever read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace unlzw {

class Decoder {
public:
    // Decodes from in, positioned at the stream's header; in stays the
    // caller's.
    explicit Decoder(std::FILE *in);
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    // Decodes up to n bytes into out, or drops them when out is null. The
    // number given, which is n unless the stream ended or is damaged.
    size_t Read(unsigned char *out, size_t n);
    // The stream is not compress data, or holds a code it has not defined.
    bool Damaged() const { return state_ == State::kDamaged; }

private:
    enum class State { kHeader, kCodes, kEnd, kDamaged };

    bool ReadHeader();
    // The next code of the current width: false at the end of the input.
    bool NextCode(uint32_t &code);
    // Drops the rest of the current group of 8 codes, which compress pads
    // out when it widens its codes or clears its table.
    bool SkipToGroupEnd();
    bool Refill();
    // Codes of the first width, the table empty.
    void StartTable();
    // Decodes one code: its string into dest when it fits in room bytes
    // (written tells how many), else into the pending string. False at the
    // end or damage.
    bool DecodeCode(unsigned char *dest, size_t room, size_t &written);
    void Fail() { state_ = State::kDamaged; }

    std::FILE *in_;
    State state_ = State::kHeader;

    std::vector<unsigned char> input_;
    size_t inPos_ = 0;
    size_t inEnd_ = 0;
    bool inputEnded_ = false;
    uint64_t bits_ = 0;  // input bits not yet used, the next one lowest
    int bitCount_ = 0;

    int maxBits_ = 16;
    bool blockMode_ = true;
    int width_ = 9;
    uint32_t maxCode_ = 0;     // the largest code of the current width
    uint32_t tableEnd_ = 0;    // codes below it are defined (compress's free entry)
    uint32_t tableLimit_ = 0;  // no entry at or above it is ever made
    unsigned codesInGroup_ = 0;
    bool started_ = false;     // the stream's first code has been read
    int32_t previous_ = -1;    // the last code, -1 at the start and after a clear
    unsigned char firstByte_ = 0;  // the first byte of the previous code's string

    std::vector<uint16_t> prefix_;
    std::vector<unsigned char> suffix_;
    std::vector<uint16_t> length_;  // of each entry's string
    // The string of the last code, from pending_ to the end of stack_, not
    // yet handed out.
    std::vector<unsigned char> stack_;
    size_t pending_ = 0;
};

}  // namespace unlzw
