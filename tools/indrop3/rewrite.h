// A group's message rewritten for its members: the headers found by the
// router's own index, the attachment names of the Attachment header, and
// the new message with the members in Send-to and the new parcel names in
// Attachment, everything else copied as it stands.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "router/reader.h"

namespace qb::indrop3 {

inline constexpr std::size_t kMaxAttachments = 64;
inline constexpr std::size_t kLineWidth = 80;
inline constexpr std::size_t kCutNameLength = 8;  // a name may stand cut to 8 characters
inline constexpr std::string_view kVersionLine = "SMF-70\n";
inline constexpr std::string_view kNewSendTo = "242Send-to: ";

// The names of an Attachment header value: split at blanks, tabs, line
// ends and commas (lists joined by "," and by ", " both occur).
std::vector<std::string> attachment_names(std::string_view value);

enum class Scan {
    kOk,
    kNoHeaderEnd,  // no blank line ends the headers, or the file cannot be read
    kTooManyAttachments,
};

struct ScannedMessage {
    Scan result = Scan::kOk;
    std::uint64_t start = 0;  // first header byte after leading control bytes and a version line
    std::uint64_t size = 0;
    const router::HeaderRecord* send_to = nullptr;
    const router::HeaderRecord* attachment = nullptr;
    std::vector<std::string> attachments;  // the Attachment header's names
};

// Indexes the message the reader holds (loaded with inspect_from) and finds
// the two headers. The records point into the reader.
ScannedMessage scan(router::MessageReader& reader);

// Where the new message goes; false when a write failed.
using Sink = std::function<bool(std::string_view)>;

// Writes the new message: the version line, then the input from its first
// header with Send-to listing members and Attachment listing new_names
// (one for each scanned name), wrapped before column 80. false when a read
// of the input or a write failed.
bool rewrite(router::MessageReader& reader, const ScannedMessage& message,
             const std::vector<std::string>& members, const std::vector<std::string>& new_names,
             const Sink& out);

}  // namespace qb::indrop3
