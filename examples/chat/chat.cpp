// A chat over the local network: start it twice (or on two machines) and type in either
// window. The first copy hosts the session, the others join it; when the host goes, another
// copy takes over. Type a line and press Return to send it; Escape ends the program.
//   chat-example [NAME]
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>

#include "quillon.h"

namespace {

std::deque<std::string> lines;  // the conversation, newest last
std::map<std::int32_t, std::string> names;  // players by number

void Say(const std::string& line) {
    lines.push_back(line);
    if (lines.size() > 20) lines.pop_front();
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void LearnNames() {
    ListNetPlayers();  // texts: names; value A: the player's number
    for (std::int32_t i = 1; i <= GetResultCount(); ++i) {
        char* name = GetResultText(i);
        names[GetResultValueA(i)] = name ? name : "?";
        std::free(name);
    }
}

void TakeMessages() {
    for (TakeNetMessage(); GetNetMessageKind() != 0; TakeNetMessage()) {
        if (GetNetMessageKind() != 3) continue;  // texts only
        char* text = GetNetText();
        Say(names[GetNetSender()] + ": " + (text ? text : ""));
        std::free(text);
    }
    for (std::int32_t p = TakeJoinedNetPlayer(); p != 0; p = TakeJoinedNetPlayer()) {
        LearnNames();
        Say("* " + names[p] + " joined");
    }
    for (std::int32_t p = TakeLeftNetPlayer(); p != 0; p = TakeLeftNetPlayer()) Say("* " + names[p] + " left");
    if (BecameNetHost()) Say("* this window hosts the chat now");
}

}  // namespace

void GameMain() {
    char* given = GetCommandLineText();
    std::string me = given && *given ? given : "player" + std::to_string(RandomInteger(1000));
    std::free(given);
    SetAppWindowTitle(("Quillon chat: " + me).c_str());
    SetFrameRateLimit(30);
    std::int32_t number = JoinOrHostNetSession("chat", me.c_str(), 8, 1);
    LearnNames();
    Say(number > 0 ? "* " + me + " is in the chat with " + std::to_string(names.size() - 1) + " other(s)"
                   : "* no session could be found or hosted");
    std::string typing;
    bool returnWas = false;
    std::printf("loop started\n");
    std::fflush(stdout);
    while (IsAppRunning()) {
        TakeMessages();
        char* typed = GetTypedText();
        for (const char* c = typed; c && *c; ++c) {
            if (*c == '\b' && !typing.empty()) typing.pop_back();
            if (static_cast<unsigned char>(*c) >= ' ') typing += *c;
        }
        std::free(typed);
        ClearTypedText();
        bool send = IsReturnHeld() != 0;
        if (send && !returnWas && !typing.empty()) {
            SendNetText(0, typing.c_str());  // player 0: everyone but me
            Say("me: " + typing);
            typing.clear();
        }
        returnWas = send;

        ClearScreen(MakeColor(20, 26, 36));
        SetInk(MakeColor(210, 220, 235), 0);
        std::int32_t y = 10;
        for (const std::string& line : lines) DrawText(12, (y += 20) - 20, line.c_str());
        SetInk(MakeColor(50, 60, 80), 0);
        DrawBox(0, 444, 640, 480);
        SetInk(MakeColor(255, 230, 140), 0);
        DrawText(12, 454, ("> " + typing + "_").c_str());
        PresentFrame();
    }
    LeaveNetSession();
}
