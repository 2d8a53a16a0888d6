// Decoding of compress's .Z data; see unlzw.h.
#include "unlzw.h"

#include <endian.h>

#include <algorithm>
#include <cstring>

namespace unlzw {

namespace {

constexpr unsigned char kMagic1 = 0x1f;
constexpr unsigned char kMagic2 = 0x9d;
constexpr unsigned char kWidthMask = 0x1f;
constexpr unsigned char kBlockMode = 0x80;
constexpr int kFirstWidth = 9;
constexpr int kLargestWidth = 16;
constexpr uint32_t kClear = 256;
constexpr uint32_t kTableSize = uint32_t(1) << kLargestWidth;
constexpr size_t kInputBytes = size_t(64) << 10;

}  // namespace

Decoder::Decoder(std::FILE *in)
    : in_(in), input_(kInputBytes), prefix_(kTableSize), suffix_(kTableSize),
      length_(kTableSize), stack_(kTableSize + 1), pending_(kTableSize + 1)
{
}

bool Decoder::Refill()
{
    if (inputEnded_) {
        return false;
    }
    inEnd_ = std::fread(input_.data(), 1, input_.size(), in_);
    inPos_ = 0;
    if (inEnd_ == 0) {
        inputEnded_ = true;
        return false;
    }
    return true;
}

bool Decoder::NextCode(uint32_t &code)
{
    if (bitCount_ < width_ && inEnd_ - inPos_ >= 8) {
        // As many whole bytes as the bit buffer takes, in one load.
        uint64_t word;
        std::memcpy(&word, input_.data() + inPos_, 8);
        word = le64toh(word);
        const int bytes = (63 - bitCount_) / 8;
        bits_ |= word << bitCount_;
        bitCount_ += bytes * 8;
        bits_ &= (uint64_t(1) << bitCount_) - 1;
        inPos_ += size_t(bytes);
    }
    while (bitCount_ < width_) {
        if (inPos_ == inEnd_ && !Refill()) {
            return false;  // the bits left over make no whole code
        }
        bits_ |= uint64_t(input_[inPos_++]) << bitCount_;
        bitCount_ += 8;
    }
    code = uint32_t(bits_ & ((uint64_t(1) << width_) - 1));
    bits_ >>= width_;
    bitCount_ -= width_;
    codesInGroup_ = (codesInGroup_ + 1) % 8;
    return true;
}

bool Decoder::SkipToGroupEnd()
{
    // compress writes its codes in groups of 8 (width bytes each) and starts
    // the codes of a new width, or after a clear, with a new group.
    int skip = codesInGroup_ == 0 ? 0 : int(8 - codesInGroup_) * width_;
    codesInGroup_ = 0;
    const int fromBits = std::min(skip, bitCount_);
    bits_ >>= fromBits;  // fewer than 64 bits are ever held
    bitCount_ -= fromBits;
    skip -= fromBits;
    while (skip >= 8) {
        if (inPos_ == inEnd_ && !Refill()) {
            return false;
        }
        const size_t bytes = std::min(size_t(skip / 8), inEnd_ - inPos_);
        inPos_ += bytes;
        skip -= int(bytes) * 8;
    }
    // skip is a multiple of 8 whenever no bits were held: nothing is left.
    return true;
}

void Decoder::StartTable()
{
    width_ = kFirstWidth;
    maxCode_ = (uint32_t(1) << width_) - 1;
}

bool Decoder::ReadHeader()
{
    unsigned char header[3];
    if (std::fread(header, 1, 3, in_) != 3 || header[0] != kMagic1 || header[1] != kMagic2) {
        return false;
    }
    maxBits_ = header[2] & kWidthMask;
    blockMode_ = (header[2] & kBlockMode) != 0;
    if (maxBits_ > kLargestWidth) {
        return false;
    }
    tableLimit_ = uint32_t(1) << maxBits_;
    StartTable();
    tableEnd_ = blockMode_ ? kClear + 1 : kClear;
    for (uint32_t c = 0; c < 256; ++c) {
        suffix_[c] = static_cast<unsigned char>(c);
        length_[c] = 1;
    }
    return true;
}

bool Decoder::DecodeCode(unsigned char *dest, size_t room, size_t &written)
{
    written = 0;
    for (;;) {
        if (tableEnd_ > maxCode_) {
            // The table has outgrown the width: the codes widen. With a
            // largest width of 9 bits, they widen to 10 once the table is
            // full, as compress -d reads such streams.
            if (!SkipToGroupEnd()) {
                state_ = State::kEnd;
                return false;
            }
            ++width_;
            maxCode_ = width_ == maxBits_ ? tableLimit_ : (uint32_t(1) << width_) - 1;
            continue;
        }
        uint32_t code = 0;
        if (!NextCode(code)) {
            state_ = State::kEnd;
            return false;
        }
        if (code == kClear && blockMode_ && started_) {
            if (!SkipToGroupEnd()) {
                state_ = State::kEnd;
                return false;
            }
            StartTable();
            tableEnd_ = kClear + 1;
            previous_ = -1;
            continue;
        }
        started_ = true;
        if (previous_ < 0 && code >= 256) {
            // The first code, and the first after a clear, is a byte.
            Fail();
            return false;
        }

        // The string: a table entry's (or a byte's), or for the entry this
        // very code makes, the previous string and its own first byte. No
        // other code may be named before its entry is made.
        const bool defines = previous_ >= 0 && tableEnd_ < tableLimit_;
        uint32_t walk = code;
        size_t length = 0;
        if (code < tableEnd_) {
            length = length_[code];
        } else if (code == tableEnd_ && defines) {
            walk = uint32_t(previous_);
            length = size_t(length_[walk]) + 1;
        } else {
            Fail();
            return false;
        }
        // Straight into the caller's buffer where it fits, else held.
        unsigned char *to = dest && length <= room ? dest : stack_.data() + stack_.size() - length;
        size_t at = length;
        if (walk != code) {
            to[--at] = firstByte_;
        }
        // Each entry's prefix is a smaller code and its length one less, so
        // that the walk ends at a byte after exactly the string's length.
        while (at > 1) {
            to[--at] = suffix_[walk];
            walk = prefix_[walk];
        }
        to[0] = static_cast<unsigned char>(walk);
        firstByte_ = to[0];
        if (to == dest) {
            written = length;
        } else {
            pending_ = stack_.size() - length;
        }
        if (defines) {
            prefix_[tableEnd_] = static_cast<uint16_t>(previous_);
            suffix_[tableEnd_] = firstByte_;
            length_[tableEnd_] = static_cast<uint16_t>(length_[previous_] + 1);
            ++tableEnd_;
        }
        previous_ = int32_t(code);
        return true;
    }
}

size_t Decoder::Read(unsigned char *out, size_t n)
{
    if (state_ == State::kHeader) {
        state_ = ReadHeader() ? State::kCodes : State::kDamaged;
    }
    size_t done = 0;
    while (done < n) {
        const size_t held = stack_.size() - pending_;
        if (held > 0) {
            const size_t take = std::min(held, n - done);
            if (out) {
                std::memcpy(out + done, stack_.data() + pending_, take);
            }
            pending_ += take;
            done += take;
            continue;
        }
        size_t written = 0;
        if (state_ != State::kCodes || !DecodeCode(out ? out + done : nullptr, n - done, written)) {
            break;
        }
        done += written;
    }
    return done;
}

}  // namespace unlzw
