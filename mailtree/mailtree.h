// The mail tree's layout, named once for every program: the directories
// under the mail root, the user and gateway directories, RP and RP\SQ beside
// the user directories, and the fixed temporary names.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace qb::mailtree {

// Under the mail root.
inline constexpr std::string_view kSendQueue = "snd";
inline constexpr std::string_view kParcel = "parcel";
inline constexpr std::string_view kUsers = "users";
inline constexpr std::string_view kGates = "gates";
// Under users\<name>.
inline constexpr std::string_view kMailbox = "qb";
inline constexpr std::string_view kMailboxParcel = "iparcel";
// Under gates\<gateway>.
inline constexpr std::string_view kGatewayIn = "in";
inline constexpr std::string_view kGatewayInParcel = "iparcel";
inline constexpr std::string_view kGatewayOut = "out";
inline constexpr std::string_view kGatewayOutParcel = "oparcel";
inline constexpr std::string_view kGatewayPublic = "public";
inline constexpr std::array<std::string_view, 5> kGatewayDirs{
    kGatewayIn, kGatewayInParcel, kGatewayOut, kGatewayOutParcel, kGatewayPublic};
// In public: the program the router runs in both passes, and the one it runs
// in pass 1 instead where there is one.
inline constexpr std::string_view kGatewayProgram = "indrop.exe";
inline constexpr std::string_view kGatewayOutProgram = "outdrop.exe";
// The Internet gateway's own, beside those five: the messages the mail
// server hands over (spool, spool\tmp while one is being written), the files
// its inbound program is writing (work), and the messages it sets aside (held).
inline constexpr std::string_view kGatewaySpool = "spool";
inline constexpr std::string_view kGatewaySpoolTemp = "tmp";
inline constexpr std::string_view kGatewayWork = "work";
inline constexpr std::string_view kGatewayHeld = "held";
// In held, a line for each message set aside; in spool, the record of the
// batch the inbound program is delivering.
inline constexpr std::string_view kGatewayHeldLog = "HELD.LOG";
inline constexpr std::string_view kGatewayJournal = "INETIN.JNL";
// What the router reads in gateway mode in place of snd and parcel:
// gates\hubrelay\out and oparcel.
inline constexpr std::string_view kRelayGate = "hubrelay";
// Beside the user directories: outgoing notes, and the signal address files.
inline constexpr std::string_view kReplies = "RP";
inline constexpr std::string_view kSignals = "SQ";

// The QB gateway's directory under gates, and the fax gateway's.
inline constexpr std::string_view kQbGate = "qb";
inline constexpr std::string_view kFaxGate = "facsys";
// Under an MHS drive, or a Service Manager's Quillbay directory: the mail
// root, and the flag file that marks a Service Manager installation.
inline constexpr std::string_view kMhsDir = "mhs";
inline constexpr std::string_view kMhsMail = "mhs\\mail";
inline constexpr std::string_view kServiceFlag = "mhs\\qbserve.flg";
// Beside the flag: the name of the Service Manager.
inline constexpr std::string_view kServiceHost = "mhs\\qbhost.txt";

// Fixed temporary names: a copy and an attachment copy being written in a
// destination, a note being written in RP, a message being written in snd.
inline constexpr std::string_view kCopyTemp = "hubrelay.out";
inline constexpr std::string_view kAttachmentTemp = "hbattach.out";
inline constexpr std::string_view kIncomingTemp = "INCOMING.TMP";
inline constexpr std::string_view kOutgoingTemp = "OUTGOING.TMP";
// The translators write each output of a batch under a temporary of its
// own: a prefix, six characters and ".TMP" (a note in RP, a message in
// snd). The fixed names above, of earlier versions, have the same form.
inline constexpr std::string_view kIncomingTempPrefix = "IN";
inline constexpr std::string_view kOutgoingTempPrefix = "OU";
// Whether a name is a translator's temporary of that prefix.
bool is_translator_temp(std::string_view name, std::string_view prefix);
// At the mail root: the router's record of the batch it is committing, read
// back by the next run when a run was cut short.
inline constexpr std::string_view kRouterJournal = "hubrelay.jnl";
// Beside a translator's inputs (a mailbox, RP): the record of the batch it
// is committing, read back by the next run when a run was cut short.
inline constexpr std::string_view kTranslatorJournal = "BATCH.JNL";
// In a group's mailbox, beside each message INDROP3 works on: the message
// taken, its new message being written, and taken with the new message
// complete. A run cut short leaves them for the next one to finish.
inline constexpr std::string_view kGroupTaken = ".IN";
inline constexpr std::string_view kGroupOutput = ".OUT";
inline constexpr std::string_view kGroupComplete = ".END";
// In a user's mailbox: a message INDROP2 delivered, being deleted with its
// parcel files; a run cut short leaves it for the next one to finish.
inline constexpr std::string_view kDelivered = ".DEL";

// Whether a directory name under gates may be a gateway: hubrelay is the
// router's own queue in gateway mode and snd would be the send queue, so
// mail sent to either would come back for ever.
bool may_be_gateway(std::string_view name);

// The mail root that MV names: its directory with mhs\mail joined on.
std::string root_under(std::string_view mv);

// Paths from the mail root (a DOS path).
std::string send_queue(std::string_view root);
std::string send_parcels(std::string_view root);
std::string users(std::string_view root);
std::string gates(std::string_view root);
std::string mailbox(std::string_view root, std::string_view user);
std::string mailbox_parcels(std::string_view root, std::string_view user);

struct GatewayDirs {
    std::string in, in_parcels, out, out_parcels, public_dir;
};
GatewayDirs gateway(std::string_view root, std::string_view name);

// The parcel directory beside a mailbox directory (users\<name>\iparcel for
// users\<name>\qb), by name and without resolving.
std::string parcels_beside(std::string_view mailbox_dir);
// The shared parcel directory beside a send queue directory (parcel for snd).
std::string send_parcels_beside(std::string_view send_queue_dir);
// RP beside a user directory, and its SQ signal address file for that user.
std::string replies_beside(std::string_view user_dir);
std::string signal_file_beside(std::string_view user_dir);

}  // namespace qb::mailtree
