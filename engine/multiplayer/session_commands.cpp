// Connections, sessions, players and session events. There is one connection kind, the
// Internet's (ENet over UDP); sessions are found by discovery and joined by what was listed.
#include <cstdio>
#include <cstring>
#include <random>

#include "core/core_internal.h"
#include "platform/window/window.h"
#include "multiplayer_module.h"
#include "quillon/multiplayer.h"

namespace quillon::multiplayer {
namespace {

// The one instance behind Mp(), shared with the message commands. The machine is null until a
// session is hosted or joined, and playerIds has meaning just for the current session.
State state;

// The game's application id: the same on every machine running a Quillon game.
constexpr net::Guid kApplication = {0x51, 0x75, 0x69, 0x6C, 0x6C, 0x6F, 0x6E, 0x20,
                                    0x6E, 0x65, 0x74, 0x20, 0x67, 0x61, 0x6D, 0x65};
constexpr const char* kConnectionName = "Internet TCP/IP connection (ENet over UDP)";
// Numbers 2 to 64 pass the check in SelectNetConnection and then do nothing; beyond 64 error 8510
// is raised.
constexpr std::int32_t kHighestConnection = 64;
constexpr std::int32_t kHighestSession = 256;
constexpr std::uint32_t kDiscoveryWaitMs = 400;
constexpr std::uint32_t kJoinWaitMs = 10000;
constexpr std::uint32_t kAddPlayerWaitMs = 2000;

net::Guid NewSessionId() {
    std::random_device device;
    net::Guid id;
    // Each byte takes the low eight bits of its own draw from the random device.
    for (std::uint8_t& b : id) b = static_cast<std::uint8_t>(device());
    return id;
}

// A full queue drops the new event and keeps the older ones, so memory stays bounded when the game
// does not collect them.
void Push(std::deque<std::uint32_t>& queue, std::uint32_t id) {
    if (queue.size() < kEventQueueLimit) queue.push_back(id);
}

void FreeNumber(std::uint32_t id) {
    for (std::uint32_t& mapped : state.playerIds) {
        if (mapped == id) mapped = 0;
    }
}

// Resets just the count; AddResult then writes over the old entries from the start.
void StartResultList(CoreRecord& r) { r.resultListCount = 0; }

bool AddResult(CoreRecord& r, const std::string& text, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    ResultListEntry* entry = core::ResultListEntryAt(r.resultListCount);
    if (entry == nullptr || !core::SetResultListText(*entry, text.c_str())) return false;
    entry->valueA = a;
    entry->valueB = b;
    entry->valueC = c;
    entry->valueD = d;
    // Counted last, so an entry whose place or text could not be had never shows up in the list.
    ++r.resultListCount;
    return true;
}

// Replaces the list that JoinNetSession picks from, so a session's place can change with each
// call.
void ListSessionsNow() { state.sessions = net::FindSessions(net::ApplicationId(kApplication), state.address, kDiscoveryWaitMs); }

// An open session or a null name ends this silently, while empty names and a maximum out of range
// raise errors. On failure the machine stays null, which callers notice through InSession.
void Host(const char* game, const char* player, std::int32_t maximum, std::int32_t kind) {
    if (InSession() || game == nullptr || player == nullptr) return;
    if (*game == 0) return RaiseRuntimeError(8509);
    if (*player == 0) return RaiseRuntimeError(8508);
    // The upper limit equals the count of usable player numbers, 1 to 255, so a full session can
    // still be numbered.
    if (maximum < 2 || maximum > kHighestPlayerNumber) return RaiseRuntimeError(8507);
    net::SessionSettings settings;
    settings.application = net::ApplicationId(kApplication);
    settings.session = NewSessionId();
    settings.name = game;
    settings.maximum = static_cast<std::uint32_t>(maximum);
    settings.kind = static_cast<std::uint32_t>(kind);
    state.machine = net::NetMachine::Host(settings, player);
    state.playerIds.fill(0);
    // The table was just cleared, so the local player becomes number 1.
    if (state.machine) NumberOf(state.machine->LocalPlayer());
}

}  // namespace

State& Mp() { return state; }

// A machine may still be held after its session has closed, so testing the pointer alone is not
// enough.
bool InSession() { return state.machine && state.machine->Open(); }

std::int32_t NumberOf(std::uint32_t id) {
    if (id == 0) return 0;
    // The whole table is searched for the id before a free place is taken. In a single pass, an id
    // held at 3 would get a second number as soon as 2 was free.
    for (std::int32_t n = 1; n <= kHighestPlayerNumber; ++n) {
        if (state.playerIds[static_cast<std::size_t>(n)] == id) return n;
    }
    for (std::int32_t n = 1; n <= kHighestPlayerNumber; ++n) {
        if (state.playerIds[static_cast<std::size_t>(n)] == 0) {
            state.playerIds[static_cast<std::size_t>(n)] = id;
            return n;
        }
    }
    return -1;
}

void ReadNotices() {
    if (!state.machine) return;
    net::NoticeEvent notice{net::Notice::kPlayerJoined, 0};
    // Empties the machine's notices in one go. Joins and departures are kept as ids, because
    // numbers are worked out when the game takes the event, while losses and host changes are just
    // counted.
    while (state.machine->TakeNotice(&notice)) {
        switch (notice.what) {
            case net::Notice::kPlayerJoined: Push(state.joined, notice.id); break;
            case net::Notice::kPlayerLeft: Push(state.left, notice.id); break;
            case net::Notice::kSessionLost: ++state.lost; break;
            case net::Notice::kBecameHost: ++state.becameHost; break;
        }
    }
}

// Clears the message last taken but not the session, its players or the waiting events.
void Constructor(void* /*instance*/) {
    state.present = false;
    state.type = 0;
    state.payload.clear();
}

void Destructor() {
    state.machine.reset();  // leaves the session gracefully
    state.sessions.clear();
    state.playerIds.fill(0);
    state.joined.clear();
    state.left.clear();
    state.lost = state.becameHost = 0;
    state.present = false;
    state.payload.clear();
    state.connectionSelected = false;
    state.address.clear();
}

void SetErrorHandler(void* cell) { state.errorCell = static_cast<std::int32_t*>(cell); }
void PassCoreData(void* record) { state.core = static_cast<CoreRecord*>(record); }

}  // namespace quillon::multiplayer

using namespace quillon::multiplayer;

void ListNetConnections() {
    CoreRecord& r = quillon::core::Record();
    StartResultList(r);
    AddResult(r, kConnectionName, 0, 0, 0, 0);
    r.resultListFlags[0] = 1;
    r.resultListFlags[1] = 0;
    r.resultListFlags[2] = 1;
}

// An empty address searches everywhere.
void SelectNetConnection(std::int32_t connection) { SelectNetConnection(connection, ""); }

void SelectNetConnection(std::int32_t connection, const char* address) {
    if (connection < 1 || connection > kHighestConnection) return RaiseRuntimeError(8510);
    if (connection != 1) return;  // the only kind this machine offers is the first
    Mp().connectionSelected = true;
    Mp().address = address ? address : "";
    // Searching at once fills the session list, so JoinNetSession can follow without
    // ListNetSessions in between.
    ListSessionsNow();
}

void ListNetSessions() {
    // Lists in the order of the stored sessions, so the first entry shown is number 1 for
    // JoinNetSession.
    ListSessionsNow();
    CoreRecord& r = quillon::core::Record();
    StartResultList(r);
    for (const auto& s : Mp().sessions) {
        char text[320];
        // Gives text such as "Arena (3/8)"; a name too long for the buffer is cut.
        std::snprintf(text, sizeof text, "%s (%u/%u)", s.name.c_str(), s.players, s.maximum);
        if (!AddResult(r, text, static_cast<std::int32_t>(s.players), static_cast<std::int32_t>(s.maximum), 0, 0)) break;
    }
    r.resultListFlags[0] = r.resultListCount > 0 ? 1 : 0;
    r.resultListFlags[1] = 1;
    r.resultListFlags[2] = 1;
}

void ListNetPlayers() {
    if (!InSession()) return;
    State& s = Mp();
    std::map<std::uint32_t, net::Player> players = s.machine->Players();
    // Numbers of players no longer present are freed first.
    for (std::uint32_t& id : s.playerIds) {
        // Done before numbering, so newcomers can take over the numbers of those who left.
        if (id != 0 && !players.count(id)) id = 0;
    }
    CoreRecord& r = quillon::core::Record();
    StartResultList(r);
    // The map runs in ascending id order, so among players without a number the lowest id gets the
    // lowest free one.
    for (const auto& [id, p] : players) {
        std::int32_t number = NumberOf(id);
        if (!AddResult(r, p.name, number, static_cast<std::int32_t>(id), p.connection == 0 ? 1 : 0, p.host ? 1 : 0)) break;
    }
    r.resultListFlags[0] = r.resultListCount > 0 ? 1 : 0;
    r.resultListFlags[1] = 1;
    r.resultListFlags[2] = 1;
}

void HostNetSession(const char* game, const char* player, std::int32_t maximum) { Host(game, player, maximum, 1); }
void HostNetSession(const char* game, const char* player, std::int32_t maximum, std::int32_t kind) {
    Host(game, player, maximum, kind);
}

void JoinNetSession(std::int32_t session, const char* player) {
    State& s = Mp();
    if (InSession()) return;
    if (player == nullptr) return RaiseRuntimeError(8508);
    if (session < 1 || session > kHighestSession) return RaiseRuntimeError(8511);
    if (*player == 0) return RaiseRuntimeError(8508);
    // The session listed at that place, by its instance: not whatever stands there now.
    if (static_cast<std::size_t>(session) > s.sessions.size()) return;
    s.machine = net::NetMachine::Join(s.sessions[static_cast<std::size_t>(session - 1)], player, kJoinWaitMs);
    // Numbers from an earlier session would point at the wrong players here. After this the local
    // player becomes number 1.
    s.playerIds.fill(0);
    if (s.machine) NumberOf(s.machine->LocalPlayer());
}

// Returns the local player's number, or 0 when neither way works. Inside a session it just reports
// that number and ignores the names.
std::int32_t JoinOrHostNetSession(const char* game, const char* player, std::int32_t maximum, std::int32_t kind) {
    State& s = Mp();
    if (InSession()) return NumberOf(s.machine->LocalPlayer());
    ListSessionsNow();
    if (!s.sessions.empty() && player && *player) {
        // Tries just the first session found; if joining fails, the code goes on to host one.
        JoinNetSession(1, player);
        if (InSession()) {
            // Numbers those already present at once, so the game can address them without calling
            // ListNetPlayers. The local player already has number 1 from JoinNetSession.
            for (const auto& [id, p] : s.machine->Players()) NumberOf(id);
            return NumberOf(s.machine->LocalPlayer());
        }
    }
    Host(game, player, maximum, kind);
    return InSession() ? NumberOf(s.machine->LocalPlayer()) : 0;
}

void LeaveNetSession() {
    State& s = Mp();
    s.playerIds.fill(0);
    // Also forgets the chosen address, so a later search looks everywhere until
    // SelectNetConnection sets one again.
    Destructor();
}

std::int32_t AddLocalNetPlayer(const char* name) {
    State& s = Mp();
    if (!InSession() || name == nullptr) return 0;
    std::uint32_t id = s.machine->AddLocalPlayer(name);
    if (id == 0) {
        // A client's player is numbered by the host: wait a moment for its answer.
        auto before = s.machine->Players();
        // Up to 400 rounds of 5 ms, which makes 2000 ms; the call blocks meanwhile and gives 0 if
        // no answer comes.
        for (int waited = 0; waited < static_cast<int>(kAddPlayerWaitMs) && id == 0; waited += 5) {
            quillon::platform::SleepMilliseconds(5);
            for (const auto& [other, p] : s.machine->Players()) {
                // The new player is recognised as one on connection 0 that was not in the earlier
                // list.
                if (p.connection == 0 && !before.count(other)) id = other;
            }
        }
    }
    return id ? NumberOf(id) : 0;
}

void RemoveNetPlayer(std::int32_t player) {
    State& s = Mp();
    if (player < 1 || player > kHighestPlayerNumber) return RaiseRuntimeError(8512);
    std::uint32_t id = s.playerIds[static_cast<std::size_t>(player)];
    if (!InSession() || id == 0 || id == 1) return;  // the host's own player stays
    // The number is freed only once the machine has agreed to the removal; otherwise the player
    // keeps it.
    if (s.machine->RemoveLocalPlayer(id)) FreeNumber(id);
}

std::int32_t IsNetSessionOpen() {
    // Pending notices are collected before the session is asked for its state.
    ReadNotices();
    return InSession() ? 1 : 0;
}

std::int32_t WasNetSessionLost() {
    ReadNotices();
    State& s = Mp();
    if (s.lost == 0) return 0;
    // Each call uses up one loss, so two losses give 1, 1 and then 0.
    --s.lost;
    return 1;
}

std::int32_t BecameNetHost() {
    ReadNotices();
    State& s = Mp();
    if (s.becameHost == 0) return 0;
    --s.becameHost;
    return 1;
}

std::int32_t TakeJoinedNetPlayer() {
    ReadNotices();
    State& s = Mp();
    if (s.joined.empty()) return 0;
    std::uint32_t id = s.joined.front();
    s.joined.pop_front();
    // The number is given out here if the player has none yet; with all 255 taken the result is
    // -1.
    return NumberOf(id);
}

std::int32_t TakeLeftNetPlayer() {
    ReadNotices();
    State& s = Mp();
    if (s.left.empty()) return 0;
    std::uint32_t id = s.left.front();
    s.left.pop_front();
    // The departed player's own number, freed; a player never numbered gives none.
    for (std::int32_t n = 1; n <= kHighestPlayerNumber; ++n) {
        // Searched directly rather than through NumberOf, which would give a new number to a
        // player who has already gone.
        if (s.playerIds[static_cast<std::size_t>(n)] == id) {
            FreeNumber(id);
            return n;
        }
    }
    return 0;
}
