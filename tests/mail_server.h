// The running test mail server (scripts/mailserver.sh, started by .ci/run
// and named by QB_MAILSERVER), and Internet messages read back from its
// local mailboxes.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qb::test {

// An Internet message as its reader sees it, parsed with GMime.
struct ReadBack {
    struct Part {
        std::string name, data, modified;
    };
    std::string from, to, subject, message_id;
    std::string text;  // the first text/plain part, UTF-8
    std::vector<Part> attachments;
};
std::optional<ReadBack> read_back(const std::string& message);

class MailServer {
  public:
    // The server under QB_MAILSERVER when it runs; none otherwise.
    static std::optional<MailServer> running();
    // Why running() gave none, for the skip message.
    static std::string absent_reason();

    MailServer(MailServer&&) noexcept;
    ~MailServer();

    const std::string& dir() const { return dir_; }
    // The server's Quillbay domain (DIR/mail) is this test's to point at its
    // own mail tree (scripts/install-internet.sh) for as long as this object
    // lives; other tests wait their turn. What earlier tests left waiting for
    // the Quillbay domain is dropped first, so that none of it arrives here.
    void take_gateway();
    // The submission command, as a gateway's Sendmail setting names it.
    std::string sendmail() const;
    // Asks the server to deliver what waits now.
    void flush() const;
    // Hands a message to the server as a local Internet mailbox's user does
    // (its sendmail command); true when the server took it.
    bool submit(const std::string& from, const std::string& to, const std::string& message) const;
    // The messages in a local mailbox (anne, bob, carol) whose text holds marker.
    std::vector<std::string> mailbox(const std::string& name, const std::string& marker) const;

  private:
    explicit MailServer(std::string dir) : dir_(std::move(dir)) {}
    std::string dir_;
    int lock_ = -1;
};

// Calls check every 200 ms until it is true or seconds have passed.
bool eventually(const std::function<bool()>& check, double seconds = 30);

}  // namespace qb::test
