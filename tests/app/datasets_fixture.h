// Common set-up of the data-set tests: the engine in test mode, and data
// sets that free their blocks.
#pragma once

#include "popup_messages.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "MultiDimData.h"
#include "testhooks.h"

class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override { enginetest::Init(); }
    void TearDown() override { enginetest::Reset(); }

    // Messages shown since the test began, as "title|text".
    static std::vector<std::string> Messages() { return testlog::Messages(); }
};

// The out-of-memory popup as the log records it.
inline const std::string kNoMemoryMessage =
    "Memory Allocation Error|There is not enough free memory to perform the requested "
    "operation.\nTry closing any open images you no longer require.\nAlso, try disabling "
    "'Cache Play Dimension Bitmaps' from the menu.\nIf this problem persists, please seeks "
    "assistance.";

// A data set whose block is freed with it.
struct OwnedData {
    MdData d{};
    OwnedData() = default;
    OwnedData(const OwnedData &) = delete;
    OwnedData &operator=(const OwnedData &) = delete;
    ~OwnedData() { std::free(d.data); }
};
