// Starts the engine afresh for each test and cleans the window and queue up afterwards.
#pragma once

#include <gtest/gtest.h>

#include "core/core_internal.h"
#include "platform/window/window.h"

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    CoreRecord& record() { return quillon::core::Record(); }
    quillon::core::CoreState& state() { return quillon::core::State(); }
    // Shuts the engine down and destroys its window, so that CreateAppWindow starts afresh.
    void CloseEngineWindow();
};

// Takes and dispatches every queued message, as the pump does, without the quit rule.
void DrainMessages();
