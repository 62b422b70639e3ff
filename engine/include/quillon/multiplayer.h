// Multiplayer: sessions of games on several machines, found on the local network and joined by
// number, and small typed messages between their players. Players are numbered 1 to 255 on
// each machine; player 0 in a send means every player but the sender. Everything is polled:
// messages and session events wait until the game takes them.
#pragma once

#include <cstdint>

// Connections: one kind, the Internet's (ENet over UDP). The list's texts are their names.
void ListNetConnections();
void SelectNetConnection(std::int32_t connection);
// The address: empty to look for sessions on every network, else "host[:port]" to ask one
// machine (the port being its discovery port).
void SelectNetConnection(std::int32_t connection, const char* address);

// Sessions: the list holds "name (players/maximum)", values A players and B the maximum.
void ListNetSessions();
// Kind 1 (or none): the lowest-numbered player takes over when the host goes; 2: clients talk
// to the host only; other kinds end when the host goes. Maximum players 2 to 255.
void HostNetSession(const char* game, const char* player, std::int32_t maximum);
void HostNetSession(const char* game, const char* player, std::int32_t maximum, std::int32_t kind);
void JoinNetSession(std::int32_t session, const char* player);  // the session listed at that place
// Joins the first session found, or hosts one when there is none; the local player's number.
std::int32_t JoinOrHostNetSession(const char* game, const char* player, std::int32_t maximum, std::int32_t kind);
void LeaveNetSession();
// The list holds the players' names; values: A number, B id, C 1 for a player of this machine,
// D 1 for the host's.
void ListNetPlayers();
std::int32_t AddLocalNetPlayer(const char* name);  // its number, 0 when it could not be added
void RemoveNetPlayer(std::int32_t player);

// Sending. Integers, floats and texts are never guaranteed; blocks and resources are when
// guaranteed is 1. Resources go as their memory-block form, through block 257.
void SendNetInteger(std::int32_t player, std::int32_t value);
void SendNetFloat(std::int32_t player, float value);
void SendNetText(std::int32_t player, const char* text);
void SendNetBlock(std::int32_t player, std::int32_t block);
void SendNetBlock(std::int32_t player, std::int32_t block, std::int32_t guaranteed);
void SendNetImage(std::int32_t player, std::int32_t image, std::int32_t guaranteed);
void SendNetBitmap(std::int32_t player, std::int32_t bitmap, std::int32_t guaranteed);
void SendNetSound(std::int32_t player, std::int32_t sound, std::int32_t guaranteed);
void SendNetMesh(std::int32_t player, std::int32_t mesh, std::int32_t guaranteed);  // the mesh bank's mesh

// Receiving: take the oldest message, then read it. Kinds: 1 integer, 2 float, 3 text, 4 block,
// 5 image, 6 bitmap, 7 sound, 8 mesh; 0 when nothing waited.
void TakeNetMessage();
std::int32_t HasNetMessage();
std::int32_t GetNetMessageKind();
std::int32_t GetNetSender();
std::int32_t GetNetReceiver();  // 0: sent to every player
std::int32_t GetNetInteger();
float GetNetFloat();
char* GetNetText();  // given once: a second call gives the empty text
void NetMessageToBlock(std::int32_t block);
void NetMessageToImage(std::int32_t image);
void NetMessageToBitmap(std::int32_t bitmap);
void NetMessageToSound(std::int32_t sound);
void NetMessageToMesh(std::int32_t mesh);

// Session events, each taken once.
std::int32_t IsNetSessionOpen();
std::int32_t WasNetSessionLost();
std::int32_t TakeJoinedNetPlayer();  // the number of a player who joined, 0 when none
std::int32_t TakeLeftNetPlayer();    // the number of a player who left (now free), 0 when none
std::int32_t BecameNetHost();

// Runtime errors:
//   501  image number out of range
//   502  no image of that number
//   1001  bitmap number out of range
//   1002  no bitmap of that number
//   3000  block 257 could not be made for a received sound
//   3001  sound number out of range
//   3004  no sound of that number
//   5101  block number outside 1 to 255
//   5103  no block of that number
//   5104  the block could not be made
//   7000  block 257 could not be made for a received image, bitmap or mesh
//   7001  mesh number out of range
//   7003  no mesh of that number
//   8507  maximum players outside 2 to 255
//   8508  player name missing or empty
//   8509  game name empty
//   8510  connection number outside 1 to 64
//   8511  session number outside 1 to 256
//   8512  player number outside 1 to 255
//   8513  message larger than a session carries (1,048,548 bytes)
