// Reading one source's message files: the search, the header index, header
// values, and the recipient, sender and attachment lists.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/file.h"
#include "platform/dos/find.h"
#include "router/address.h"
#include "router/events.h"

namespace qb::router {

enum HeaderCode : std::uint16_t {
    kHeaderTo = 1,
    kHeaderFrom = 2,
    kHeaderCopiesTo = 3,
    kHeaderBcc = 4,
    kHeaderSender = 5,
    kHeaderSendTo = 6,
    kHeaderAttachment = 7,
    kHeaderMcbOptions = 8,
    kHeaderResentBy = 9,
    kHeaderControl = 10,
    kHeaderSmf64 = 11,
    kHeaderSmf70 = 12,
    kHeaderSmf71 = 13,
    kHeaderOther = 14,
};

// The code of a header line (leading blanks and handling digits skipped).
HeaderCode header_code(std::string_view line);

struct HeaderRecord {
    HeaderCode code = kHeaderOther;
    std::uint16_t length = 0;  // first line and continuations, line ends included
    std::uint64_t offset = 0;
    std::uint64_t end() const { return offset + length; }
};

struct AttachmentRecord {
    std::uint16_t number = 0;
    std::string parcel_name;
    std::string new_name;  // set while a copy is being made
};

// Positioned reads over a message: the open file, or bytes in memory.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual qb::dos::Result<std::size_t> read_at(std::uint64_t pos, void* buf, std::size_t n) = 0;
    virtual std::uint64_t size() const = 0;
};

class MemorySource : public ByteSource {
  public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    qb::dos::Result<std::size_t> read_at(std::uint64_t pos, void* buf, std::size_t n) override;
    std::uint64_t size() const override { return bytes_.size(); }

  private:
    std::string_view bytes_;
};

// A file opened for positioned reads; no source when it cannot be opened
// (opened false) or its length cannot be read (opened true).
struct OpenedSource {
    std::unique_ptr<ByteSource> source;
    bool opened = false;
    std::string identity;  // of the file opened (File::identity)
};
OpenedSource open_source(std::string_view path);

// Reports each entry of dir that the search passes over as no file (event 28).
void report_passed_over(EventLog& log, qb::dos::Search& search, const std::string& dir);

class MessageReader {
  public:
    MessageReader(EventLog& log, std::string source_name, std::string message_dir,
                  std::string parcel_dir);

    // Moves to the next message file ("*." search); false when there is none.
    bool next_message();
    // Opens and indexes the current file; false (event raised) when rejected.
    bool load();
    // The same over bytes already open.
    bool load_from(std::unique_ptr<ByteSource> source);
    // Opens and indexes the current file for its attachment list only.
    bool load_attachments();
    // Indexes the bytes and reads every list without rejecting anything, for
    // tools that show a message as it stands; false when it cannot be indexed.
    bool inspect_from(std::unique_ptr<ByteSource> source);
    // Everything after the header's first colon; none (event 17) on failure.
    std::optional<std::string> read_value(const HeaderRecord& header);
    // Closes the message file; the lists stay.
    void close_message() { source_.reset(); }
    // Releases what load built and closes the message.
    void release();

    const std::string& source_name() const { return source_name_; }
    const std::string& message_dir() const { return message_dir_; }
    const std::string& parcel_dir() const { return parcel_dir_; }
    const std::string& current_file() const { return current_file_; }
    const qb::dos::FoundEntry& found() const { return search_.entry(); }
    // The identity of the current file as load() opened it ("" until then).
    const std::string& file_identity() const { return identity_; }
    std::string message_path() const;
    void set_current_file(std::string name) { current_file_ = std::move(name); }

    ByteSource* source() { return source_.get(); }
    std::uint64_t body_offset() const { return body_offset_; }
    const std::vector<HeaderRecord>& headers() const { return headers_; }
    const std::optional<MailAddress>& sender() const { return sender_; }
    std::vector<MailAddress>& recipients() { return recipients_; }
    std::vector<MailAddress>& failed() { return failed_; }
    std::vector<AttachmentRecord>& attachments() { return attachments_; }
    EventLog& log() { return log_; }

  private:
    bool open_current();
    bool index_headers();
    bool append_header(const HeaderRecord& h);
    const HeaderRecord* first_header(HeaderCode code) const;
    bool add_addresses(const HeaderRecord& h);
    bool collect_recipients();
    bool collect_attachments();
    bool find_sender();
    bool reject(int event, std::string_view arg);

    EventLog& log_;
    std::string source_name_, message_dir_, parcel_dir_;
    std::string current_file_ = "*.";
    std::string identity_;
    qb::dos::Search search_;
    bool searching_ = false;

    std::unique_ptr<ByteSource> source_;
    std::uint64_t body_offset_ = 0;
    std::optional<MailAddress> sender_;
    std::vector<MailAddress> recipients_, failed_;
    std::vector<AttachmentRecord> attachments_;
    std::vector<HeaderRecord> headers_;
};

}  // namespace qb::router
