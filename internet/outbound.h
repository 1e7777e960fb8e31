// The gateway's outbound side: every message the router left in out, with
// its attachments in oparcel, becomes an Internet message handed to the
// mail server's sendmail command. What the server refuses, or what has no
// Internet address, goes back to its Quillbay sender as a failure notice
// written into in, for the router to deliver.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "internet/address_map.h"
#include "mailtree/mailtree.h"

namespace qb::internet::outbound {

// OUTDROP's exit codes.
namespace outdrop_exit {
inline constexpr int kDone = 0;      // every message handled (or none waiting)
inline constexpr int kSettings = 1;  // settings or aliases unusable: nothing done
inline constexpr int kWaiting = 2;   // the mail server failed for now: the rest waits
}  // namespace outdrop_exit

// What sendmail's exit code means for a message (sysexits).
enum class Submission { kAccepted, kRefused, kTryLater };
Submission submission_of(int exit_code);

// One SMF message as read from out: its header lines (handling codes
// dropped, continuations joined) and its body.
struct SmfHeader {
    std::string name, value;
};
struct SmfMessage {
    std::vector<SmfHeader> headers;
    std::string body;
    // The first value of a header (name without regard to case); none: "".
    std::string_view value(std::string_view name) const;
    bool has(std::string_view name) const;
};
// false when the text has no blank line ending its headers.
bool parse_smf(std::string_view text, SmfMessage& out);

// An attachment as the Internet message carries it.
struct Attachment {
    std::string name;  // the Quillbay file name (code page 437)
    std::string date;  // its SMF date text, may be empty
    std::string data;
};

// The Internet message made from one SMF message.
struct Conversion {
    std::string message;                  // RFC 5322, LF line ends
    std::string envelope_sender;          // local@domain, or "" for the null sender
    std::vector<std::string> recipients;  // local@domain, from the envelope
    std::vector<std::string> unmapped;    // envelope addresses without an Internet form
};
Conversion convert(const SmfMessage& smf, const std::vector<Attachment>& attachments,
                   const AddressMap& map);

// The failure notice for a message's Quillbay sender, as an SMF message:
// lines "   <address>: <reason>" for each address it could not reach.
struct Failed {
    std::string address, reason;
};
std::string failure_notice(std::string_view sender_text, const std::vector<Failed>& failed,
                           std::string_view original, const Settings& settings);

struct OutboundCounts {
    int sent = 0;          // accepted by the mail server
    int notices = 0;       // failure notices written into in
    int bad = 0;           // set aside as .bad in out
    bool waiting = false;  // the mail server failed for now; the rest waits
};

// One run over the gateway's out directory.
OutboundCounts run_outbound(const mailtree::GatewayDirs& dirs, const AddressMap& map);

// OUTDROP: the gateway's settings from the program's own directory, then a run.
int outdrop_main();

}  // namespace qb::internet::outbound
