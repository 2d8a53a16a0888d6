// Shared by the engine's user-interface tests: callbacks named in
// ui_test.uir that record what they receive, and a fixture that starts
// every test from a clean layer.
#pragma once

#include "testhooks.h"
#include "ui_test.h"
#include "userint.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

struct Received {
    std::string who;  // "main", "panel", "control", "timer", "menu", "dimmer"
    int handle;       // panel or menu bar
    int id;           // control or menu item (0 for a panel)
    int event;
    int data1, data2;
    bool operator==(const Received &) const = default;
};

std::vector<Received> &Log();
// Runs inside the next recorded callback (once), after it is logged.
void DuringNextCallback(std::function<void()> action);
// Callbacks return this (a key press callback swallows with nonzero).
void SetCallbackResult(int result);
// Events of one kind only, in order.
std::vector<Received> Only(const std::string &who, int event = -1);

int OnMain(int handle, int id, int event, void *data, int d1, int d2);
void OnDimmer(int menuBar, int panel);

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

std::ostream &operator<<(std::ostream &os, const Received &r);
