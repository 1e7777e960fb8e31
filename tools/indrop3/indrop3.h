// INDROP3 <mailbox> <sendqueue> <server> <group...>: hands each message
// waiting in a group's mailbox on to the group's members, through the send
// queue, with its attachments moved to the shared parcel directory.
#pragma once

namespace qb::indrop3 {

// Exit codes. An I/O error that stops the run ends with its run-time error
// number instead.
inline constexpr int kExitDone = 0;
inline constexpr int kExitUsage = 1;         // fewer than four arguments
inline constexpr int kExitNoMailbox = 2;     // the mailbox holds no file or does not exist
inline constexpr int kExitNoSendQueue = 3;   // the send queue does not exist
inline constexpr int kExitNoBook = 4;        // QBBOOK.TXT or QBBOOK.IDX missing
inline constexpr int kExitUnknownGroup = 5;  // the name is not in the address book
inline constexpr int kExitNotAGroup = 6;     // the entry found is no group

int indrop3(int argc, char** argv);

}  // namespace qb::indrop3
