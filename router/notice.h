// Failure notices to senders, and messages set aside as bad.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/find.h"
#include "router/reader.h"
#include "router/router.h"

namespace qb::router {

inline constexpr std::string_view kKeptApartFile = "hubrelay.skp";

// Messages that could be neither deleted nor renamed to their bad name. The
// list lives in the mail tree (a text file at the root), so that every later
// run passes over them; an entry names the file, its size and its time, so
// a new message that later takes the same name is routed as usual.
class KeptApart {
  public:
    explicit KeptApart(Router& router);
    bool contains(std::string_view path, const qb::dos::FoundEntry& entry) const;
    // Appends an entry durably; false (event 16) when the list cannot be written.
    bool add(std::string_view path, const qb::dos::FoundEntry& entry);
    // The entries as the list holds them, and the path an entry names.
    const std::vector<std::string>& entries() const { return entries_; }
    static std::string_view entry_path(std::string_view entry);

  private:
    Router& router_;
    std::string file_;
    std::vector<std::string> entries_;
};

class Batch;

// Event 27 and its list, then the notice into the sender's destination,
// serving keys; with_attachments: copies of the message's attachments go
// with it. False when it cannot be written (or the run was stopped).
bool send_failure_notice(Router& router, MessageReader& reader, Batch& batch, std::string keys,
                         bool with_attachments);
// Renames the message to <name>.bad; its attachment files stay.
void set_aside_as_bad(Router& router, const std::string& path, const qb::dos::FoundEntry& found,
                      KeptApart& kept);

}  // namespace qb::router
