// Decoding of compress's .Z data; see unlzw.h.
#include "unlzw.h"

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
      stack_(kTableSize + 1), pending_(kTableSize + 1)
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
    bits_ = fromBits == 64 ? 0 : bits_ >> fromBits;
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
    }
    return true;
}

bool Decoder::DecodeCode()
{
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
        if (previous_ < 0) {
            // The first code, and the first after a clear, is a byte.
            if (code >= 256) {
                Fail();
                return false;
            }
            pending_ = stack_.size() - 1;
            stack_[pending_] = static_cast<unsigned char>(code);
            firstByte_ = static_cast<unsigned char>(code);
            previous_ = int32_t(code);
            return true;
        }

        size_t top = stack_.size();
        uint32_t walk = code;
        const bool defines = tableEnd_ < tableLimit_;
        if (code >= tableEnd_) {
            // Only the entry this very code makes may be named before it is
            // made: the previous string and its own first byte.
            if (code != tableEnd_ || !defines) {
                Fail();
                return false;
            }
            stack_[--top] = firstByte_;
            walk = uint32_t(previous_);
        }
        // Every entry's prefix is a smaller code, so that the walk ends, and
        // a string is never longer than the table.
        while (walk >= 256) {
            if (top == 0) {
                Fail();
                return false;
            }
            stack_[--top] = suffix_[walk];
            walk = prefix_[walk];
        }
        if (top == 0) {
            Fail();
            return false;
        }
        stack_[--top] = static_cast<unsigned char>(walk);
        firstByte_ = static_cast<unsigned char>(walk);
        pending_ = top;
        if (defines) {
            prefix_[tableEnd_] = static_cast<uint16_t>(previous_);
            suffix_[tableEnd_] = firstByte_;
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
        if (state_ != State::kCodes || !DecodeCode()) {
            break;
        }
    }
    return done;
}

}  // namespace unlzw
