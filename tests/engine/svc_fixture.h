// Fixture shared by the services tests: a fresh layer in test mode.
#pragma once

#include "testhooks.h"

#include <gtest/gtest.h>

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override { enginetest::Init(); }
    void TearDown() override { enginetest::Reset(); }
};
