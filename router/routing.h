// The routing pass and the delivery of copies: destinations, the copy
// layout, attachment copies, unique names and the finish deletions.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mailtree/mailtree.h"
#include "platform/dos/file.h"
#include "router/reader.h"
#include "router/router.h"

namespace qb::router {

// A delivered message being deleted with its attachments is renamed to this
// first, so that an interrupted run can finish the deletions later.
inline constexpr std::string_view kFinishingSuffix = ".del";

struct Destination {
    std::string dir;  // empty when the directory does not exist
    std::string parcel_dir;
    bool gateway = false;
};

// Where mail for this address goes: a gateway's "out" or the user's inbox.
Destination lookup_destination(const Router& router, const MailAddress& address);

// A file being written under a temporary name, buffered, remembering the
// first failure so that a sequence of steps can run to its end.
class OutputFile {
  public:
    // Makes the temporary afresh; a non-file removed from its name is
    // reported (event 29).
    bool create(EventLog& log, std::string path);
    void write(std::string_view bytes);
    // Copies [*copy_position, end) of the source, dropping carriage returns
    // when asked, and moves *copy_position to end.
    void copy_range(ByteSource& source, std::uint64_t* copy_position, std::uint64_t end,
                    bool remove_cr);
    void fail() { ok_ = false; }
    // Writes out what is buffered and flushes it to the disk; false when
    // any step so far failed.
    bool complete();
    const std::string& path() const { return path_; }
    // Closes and deletes the temporary file.
    void discard();
    // Closes a complete file and gives it an unused "hb%03u%03u" name in its
    // directory, durably.
    std::optional<std::string> commit(Router& router);

  private:
    bool drain();
    bool ok() const { return ok_; }

    qb::dos::File file_;
    std::string path_;
    std::string buffer_;
    bool ok_ = false;
};

// Creates "hubrelay.out" in the destination (event 16 when it cannot) and
// writes the 0x03 line; false when there is no destination or no file.
bool start_copy(Router& router, const Destination& dest, OutputFile& out);
// Copies the rest of the header block without carriage returns, then the
// body byte for byte.
void copy_rest(MessageReader& reader, OutputFile& out, std::uint64_t* copy_position);

// Writes items joined by ", " and wrapped before column 78, as the envelope
// and attachment lines are (the envelope never wraps before its first item).
std::string wrapped_list(std::string_view label, const std::vector<std::string>& items,
                         bool wrap_first);

bool route_message(Router& router, MessageReader& reader);
// Deletes the message file and its attachment files.
void finish_deletions(Router& router, MessageReader& reader);
// Completes the deletions of messages left under the finishing suffix.
void finish_interrupted(Router& router, const std::string& source_name,
                        const std::string& message_dir, const std::string& parcel_dir);
void routing_pass(Router& router);

}  // namespace qb::router
