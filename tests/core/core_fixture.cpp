/*
 * Each test gets a started engine. The window handle is read before the shutdown and destroyed
 * after it, and the messages this leaves are drained.
 */
#include "core_fixture.h"

using namespace quillon;

void DrainMessages() {
    platform::Message message;
    while (platform::PeekMessage(&message)) platform::DispatchMessage(message);
}

void CoreTest::SetUp() {
    ASSERT_TRUE(platform::HasDisplay()) << "the core tests need an X display (make test provides one)";
    EngineStart();
    ASSERT_NE(record().window, 0u);
}

void CoreTest::CloseEngineWindow() {
    platform::WindowHandle window = record().window;
    ShutdownEngine();
    platform::DestroyWindow(window);
    DrainMessages();
}

void CoreTest::TearDown() {
    // Read here because a test may have opened another window since SetUp.
    platform::WindowHandle window = record().window;
    ShutdownEngine();
    platform::DestroyWindow(window);
    DrainMessages();
}
