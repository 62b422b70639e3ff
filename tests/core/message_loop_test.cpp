/*
 * Runs the waiting calls, the idle step, the result list and the debugger channel on the fixture's
 * window. Posted messages take effect only when a wait or an idle step pumps the queue, so a test
 * posts them beforehand or from a per-pass hook. Tests that replace hooks refill the module table
 * at the end. In the last test a second window in the same process plays the debugger and reads
 * the message from shared memory.
 */
#include "core_fixture.h"

using namespace quillon;

namespace {

TEST_F(CoreTest, WaitMillisecondsWaitsAtLeastTheTime) {
    std::uint32_t start = platform::MillisecondClock();
    WaitMilliseconds(30);
    EXPECT_GE(platform::MillisecondClock() - start, 30u);
}

TEST_F(CoreTest, WaitingEndsAtOnceAfterAQuit) {
    platform::PostQuitMessage(0);
    std::uint32_t start = platform::MillisecondClock();
    WaitMilliseconds(5000);
    EXPECT_LT(platform::MillisecondClock() - start, 1000u);
    // The quit stays in force: later waits with nothing held also end at once and answer 1.
    EXPECT_EQ(WaitForKey(), 1);
    EXPECT_EQ(WaitForMouseButton(), 1);
}

TEST_F(CoreTest, WaitForKeyReturnsTheHeldKeyWhenAQuitArrivesFirst) {
    state().heldKey = 'A';
    platform::PostQuitMessage(0);
    // A key that is already held takes precedence over the quit's answer of 1, and the same goes
    // for mouse buttons below.
    EXPECT_EQ(WaitForKey(), 'A');
    record().mouseButtons = 2;
    EXPECT_EQ(WaitForMouseButton(), 2);
}

TEST_F(CoreTest, WaitForKeyWaitsForAFreshPress) {
    // The held key is released first; a per-pass hook then presses another.
    static bool pressed;
    // A static keeps its value when the test is repeated in one process, so it has to be reset.
    pressed = false;
    state().heldKey = 'A';
    // The release is posted, not sent, so 'A' still counts as held when the wait begins.
    platform::PostMessage(record().window, platform::kMsgKeyUp, 'A', 0);
    core::Modules().soundPerPass = [] {
        // The hook holds back until the release has been handled, and the flag limits it to one
        // press however many passes follow.
        if (core::State().heldKey == 0 && !pressed) {
            pressed = true;
            platform::PostMessage(core::Record().window, platform::kMsgKeyDown, 'B', 0);
        }
    };
    // A fresh press answers 0; which key it was has to be read from heldKey.
    EXPECT_EQ(WaitForKey(), 0);
    EXPECT_EQ(state().heldKey, 'B');
    core::Modules() = core::ModuleTable{};
    core::FillModuleTable(core::Modules());  // the built modules, for the shutdown
}

TEST_F(CoreTest, PerPassHooksRunInEveryIdleStep) {
    static std::string order;
    order.clear();
    core::Modules().musicPerPass = [] { order += "m"; };
    core::Modules().soundPerPass = [] { order += "s"; };
    core::Modules().animationPerPass = [] { order += "a"; };
    IdleStep();
    // Once after the pump, and again in the frame sync, which runs them when no frame
    // interval is set.
    EXPECT_EQ(order, "msamsa");
    core::Modules() = core::ModuleTable{};
    core::FillModuleTable(core::Modules());  // the built modules, for the shutdown
}

TEST_F(CoreTest, ResultListGrowsKeepingItsEntries) {
    ResultListEntry* first = core::ResultListEntryAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(record().resultListCapacity, 256u);
    EXPECT_EQ(first->valueA, -1);
    EXPECT_EQ(first->textCapacity, 2u);
    ASSERT_TRUE(core::SetResultListText(*first, "640 x 480"));
    ASSERT_NE(core::ResultListEntryAt(254), nullptr);
    EXPECT_EQ(record().resultListCapacity, 256u);
    // Index 255 would still fit into 256 entries, yet the list doubles. It grows while one entry
    // is left over, so the last slot is never handed out at the old size.
    ResultListEntry* far = core::ResultListEntryAt(255);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(record().resultListCapacity, 512u);
    EXPECT_EQ(far->textCapacity, 2u);
    // The entry is read through the record again because growing may move the list, which would
    // leave the pointer in first stale.
    EXPECT_STREQ(record().resultList[0].text, "640 x 480");
    record().resultList[3].valueB = 9;
    core::ClearResultList();
    EXPECT_EQ(record().resultList[3].valueB, -1);
    EXPECT_STREQ(record().resultList[0].text, "");
}

TEST_F(CoreTest, AllocateServiceAllocatesAndFrees) {
    void* block = nullptr;
    record().allocate(&block, 64);
    ASSERT_NE(block, nullptr);
    static_cast<char*>(block)[63] = 1;
    // A size of 0 asks for the block to be freed. The caller has to drop the address itself, as it
    // still points at the freed block.
    record().allocate(&block, 0);
    EXPECT_NE(block, nullptr);  // the service leaves the caller's pointer as it was
}

TEST_F(CoreTest, DebuggerChannelAnswersZeroWithoutADebugger) {
    EXPECT_EQ(core::ReportTextToDebugger("hello"), 0);
}

TEST_F(CoreTest, DebuggerChannelDeliversTheMessageToTheDebuggerWindow) {
    static std::uint32_t receivedLength = 0;
    static std::uintptr_t receivedCode = 0;
    auto debugger = [](std::uintptr_t, std::uint32_t message, std::uintptr_t wParam, std::intptr_t) -> std::intptr_t {
        if (message != platform::kMsgUser + 10) return 0;
        auto memory = platform::OpenSharedMemory("QUILLONEDITORMESSAGE", 4);
        if (!memory) return -1;
        std::uint8_t bytes[4];
        platform::ReadSharedMemory(*memory, 0, bytes, 4);
        // The length is stored low byte first. The top byte is widened to unsigned before the
        // shift so that it cannot run into the sign bit of an int.
        receivedLength = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
        receivedCode = wParam;
        platform::CloseSharedMemory(*memory, false);
        return 7;
    };
    ASSERT_TRUE(platform::RegisterWindowClass("debugger", debugger, nullptr));
    platform::WindowHandle window =
        platform::CreateWindow("debugger", "QuillonDebugger", platform::kStylePopup, 0, 0, 10, 10, 0);
    ASSERT_NE(window, 0u);
    std::int32_t escapeCell = 0;
    state().escapeCell = &escapeCell;
    // The window's answer of 7 comes back as the result, so the message is sent and handled before
    // the call returns.
    EXPECT_EQ(core::ReportTextToDebugger("level loaded"), 7);
    // "level loaded" has 12 characters, so the length leaves out the terminator.
    EXPECT_EQ(receivedLength, 12u);
    EXPECT_EQ(receivedCode, 31u);
    EXPECT_EQ(escapeCell, 1);
    // The cell is a local variable, so the pointer to it must be gone before the test returns.
    state().escapeCell = nullptr;
    platform::DestroyWindow(window);
}

}  // namespace
