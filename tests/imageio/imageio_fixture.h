// Common set-up of the image-file library's tests.
#pragma once

#include "popup_messages.h"
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ImageIO_internal.h"
#include "testhooks.h"

class ImageIOTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        enginetest::Init();
        imageio::ResetLibraryState();
    }
    void TearDown() override { imageio::ResetLibraryState(); }

    // Messages shown since the test began, as "title|text".
    static std::vector<std::string> Messages() { return testlog::Messages(); }
    // Titles of the progress dialogs shown since the test began.
    static std::vector<std::string> ProgressTitles()
    {
        std::vector<std::string> out;
        for (const auto &p : enginetest::PopupLog()) {
            if (p.kind == enginetest::PopupKind::Progress) {
                out.push_back(p.title);
            }
        }
        return out;
    }
};

// A history record with the given key and value (cut to the fields).
inline HistoryLine Line(const std::string &key, const std::string &value)
{
    HistoryLine line{};
    imageio::CopyBounded(line.key, sizeof line.key, key.data(), key.size());
    imageio::CopyBounded(line.value, sizeof line.value, value.data(), value.size());
    return line;
}

// The library's history table as (key, value) pairs.
inline std::vector<std::pair<std::string, std::string>> Table()
{
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < imageio::noHistoryLines; ++i) {
        out.emplace_back(imageio::historyLine[i].key, imageio::historyLine[i].value);
    }
    return out;
}
using TableRows = std::vector<std::pair<std::string, std::string>>;

// Dimensions and element size of an array, for tests over a table of shapes.
struct ArrayShape {
    std::vector<int> dims;
    int e;
};

inline void PrintTo(const ArrayShape &s, std::ostream *os)
{
    *os << "element size " << s.e << ", dims";
    for (int d : s.dims) *os << " " << d;
}

// Test-name suffix of a shape: e2_3_4 for 2-byte elements, dims 3 x 4.
inline std::string ShapeName(const ::testing::TestParamInfo<ArrayShape> &info)
{
    std::string name("e");
    name += std::to_string(info.param.e);
    for (int d : info.param.dims) {
        name += '_';
        name += std::to_string(d);
    }
    return name;
}
