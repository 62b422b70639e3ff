// The multiplayer module's entry points for the core, and its state shared by its files.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/net_machine.h"
#include "quillon/core.h"

namespace quillon::multiplayer {

namespace net = platform::net;

void Constructor(void* instance);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);

constexpr std::int32_t kHighestPlayerNumber = 255;
constexpr std::size_t kEventQueueLimit = 256;  // each kind of session event keeps this many

struct State {
    std::unique_ptr<net::NetMachine> machine;
    bool connectionSelected = false;
    std::string address;                     // where sessions are looked for; empty: everywhere
    std::vector<net::SessionReply> sessions;  // as last listed
    std::array<std::uint32_t, kHighestPlayerNumber + 1> playerIds{};  // number n stands for the id
    // The message last taken.
    bool present = false;
    std::uint32_t type = 0, sender = 0, receiver = 0;
    std::vector<std::uint8_t> payload;
    // Session events read late are kept, a bounded queue per kind.
    std::deque<std::uint32_t> joined, left;
    std::uint32_t lost = 0, becameHost = 0;
    CoreRecord* core = nullptr;
    std::int32_t* errorCell = nullptr;
};
State& Mp();

// The number that stands for the id: the one it has, else the lowest free; -1 when none is free.
std::int32_t NumberOf(std::uint32_t id);
// Moves the machine's notices into the event queues; a lost session closes the machine.
void ReadNotices();
bool InSession();

}  // namespace quillon::multiplayer
