/*
 * Checks the runtime-error calls: raising stores the code in the cell behind the record's
 * errorHandler, while showing a message or ignoring a warning leaves that cell as it was. Stderr
 * is captured where text matters, so captions and line ends are compared exactly.
 */
#include "core_fixture.h"

namespace {

TEST_F(CoreTest, TheCellKeepsTheLastRuntimeError) {
    RaiseRuntimeError(501);
    RaiseRuntimeError(1503);
    EXPECT_EQ(*record().errorHandler, 1503);
}

TEST_F(CoreTest, RuntimeErrorMessageLeavesTheCellAlone) {
    // Zero and a nonzero code are both tried, so a message that set the cell would fail as surely
    // as one that cleared it.
    for (std::int32_t code : {0, 1503}) {
        *record().errorHandler = code;
        testing::internal::CaptureStderr();
        ShowRuntimeErrorMessage("Could not set display mode");
        std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(shown, "Runtime Error: Could not set display mode\n");
        EXPECT_EQ(*record().errorHandler, code);
    }
}

TEST_F(CoreTest, WarningsRecordNothing) {
    testing::internal::CaptureStderr();
    IgnoreRuntimeWarning(105);
    IgnoreSilentWarning(8022);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(*record().errorHandler, 0);
}

TEST(RuntimeErrors, EarlyExitAndInformationMessagesUseTheirCaptions) {
    testing::internal::CaptureStderr();
    ShowEarlyExitError();
    ShowInfoMessage("Saved", "Level editor");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Early Exit Error: You have hit a FUNCTION declaration mid-program!\nLevel editor: Saved\n");
}

}  // namespace
