// Reports to an outside debugger window through a named shared memory block: one of this
// user's, which nobody else may read or write.
#include <cstdio>
#include <cstring>

#include "core_internal.h"
#include "platform/window/window.h"

namespace quillon::core {

int SendToDebugger(std::uint32_t code, const void* bytes, std::uint32_t length) {
    auto memory = platform::CreateSharedMemory("QUILLONEDITORMESSAGE", std::size_t{length} + 4);
    if (!memory) return 0;
    std::uint8_t size[4];
    for (int i = 0; i < 4; ++i) size[i] = static_cast<std::uint8_t>(length >> (8 * i));
    if (!platform::WriteSharedMemory(*memory, 0, size, 4) || !platform::WriteSharedMemory(*memory, 4, bytes, length)) {
        platform::CloseSharedMemory(*memory, true);
        return 0;
    }
    int answer = 0;
    if (platform::WindowHandle debugger = platform::FindTopLevelWindow("QuillonDebugger")) {
        answer = static_cast<int>(platform::SendMessage(debugger, platform::kMsgUser + 10, code, 0));
    }
    platform::CloseSharedMemory(*memory, true);
    return answer;
}

int ReportTextToDebugger(const char* text) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%s", text ? text : "");
    int answer = SendToDebugger(31, buffer, static_cast<std::uint32_t>(std::strlen(buffer)));
    if (State().escapeCell) *State().escapeCell = 1;
    return answer;
}

}  // namespace quillon::core
