/*
 * Gives tests access to a Postfix instance that is already running, and parses the mail it
 * delivers with GMime. running() finds the instance through QB_MAILSERVER, and take_gateway() then
 * holds a file lock until the object is destroyed, so that one holder at a time uses the gateway.
 * Mail goes in through submit() or the gateway, flush() prompts the queue, and mailbox() looks for
 * the result. Delivery happens in the background, so callers poll with eventually().
 */
#include "tests/mail_server.h"

#include "internet/tests/part_content.h"

#include <fcntl.h>
#include <gmime/gmime.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace qb::test {

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// FALSE leaves names unencoded, as readable text. The string belongs to the caller and is released
// with g_free.
std::string list_text(InternetAddressList* list) {
    char* s = internet_address_list_to_string(list, nullptr, FALSE);
    std::string r = s ? s : "";
    g_free(s);
    return r;
}

// Returns the exit code, or -1 when the command was ended by a signal or could not be started.
int run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::optional<ReadBack> read_back(const std::string& message) {
    g_mime_init();
    GMimeStream* s = g_mime_stream_mem_new_with_buffer(message.data(), message.size());
    GMimeParser* p = g_mime_parser_new_with_stream(s);
    GMimeMessage* m = g_mime_parser_construct_message(p, nullptr);
    // Both references are dropped before the null check, so a failed parse releases them too.
    g_object_unref(p);
    g_object_unref(s);
    if (m == nullptr) return std::nullopt;
    ReadBack r;
    r.from = list_text(g_mime_message_get_from(m));
    r.to = list_text(g_mime_message_get_to(m));
    if (const char* subject = g_mime_message_get_subject(m)) r.subject = subject;
    if (const char* id = g_mime_message_get_message_id(m)) r.message_id = id;
    GMimePartIter* it = g_mime_part_iter_new(GMIME_OBJECT(m));
    bool more = g_mime_part_iter_is_valid(it);
    while (more) {
        GMimeObject* part = g_mime_part_iter_get_current(it);
        // Multipart containers are not parts and are passed over; the iterator visits their
        // children itself.
        if (GMIME_IS_PART(part)) {
            const char* name = g_mime_part_get_filename(GMIME_PART(part));
            // The file name decides, not the type: a text/csv part with a name is an attachment.
            // The first unnamed text part that isn't empty becomes the text.
            if (name != nullptr) {
                const char* date =
                    g_mime_object_get_content_disposition_parameter(part, "modification-date");
                r.attachments.push_back(
                    {name, internet::testing::part_content(part), date ? date : ""});
            } else if (GMIME_IS_TEXT_PART(part) && r.text.empty()) {
                char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
                r.text = text ? text : "";
                g_free(text);
            }
        }
        more = g_mime_part_iter_next(it);
    }
    g_mime_part_iter_free(it);
    // Subject, id and the other borrowed strings were copied into r, since they go away with the
    // message.
    g_object_unref(m);
    return r;
}

std::string MailServer::absent_reason() {
    const char* dir = std::getenv("QB_MAILSERVER");
    if (dir == nullptr || *dir == '\0')
        return "no mail server: QB_MAILSERVER is not set (.ci/run starts one with "
               "scripts/mailserver.sh start DIR and sets it)";
    return std::string("no mail server running under QB_MAILSERVER=") + dir +
           " (scripts/mailserver.sh start " + dir + ")";
}

// The checks run from cheap to costly, and postfix status is asked last. The result holds no lock
// yet.
std::optional<MailServer> MailServer::running() {
    const char* dir = std::getenv("QB_MAILSERVER");
    if (dir == nullptr || *dir == '\0') return std::nullopt;
    if (!fs::exists(fs::path(dir) / "etc/main.cf")) return std::nullopt;
    if (run("postfix -c '" + std::string(dir) + "/etc' status") != 0) return std::nullopt;
    return MailServer(dir);
}

MailServer::MailServer(MailServer&& other) noexcept
    : dir_(std::move(other.dir_)), lock_(other.lock_) {
    // The moved-from object must not hold the descriptor, or its destructor would reset the mail
    // link and release the lock early.
    other.lock_ = -1;
}

MailServer::~MailServer() {
    if (lock_ >= 0) {
        std::error_code ec;
        // The link goes back to no-mail while the lock is still held; after the close it could
        // overwrite what the next holder has set up. The old link is removed first because
        // create_symlink fails on an existing name.
        fs::remove(fs::path(dir_) / "mail", ec);
        fs::create_symlink(fs::path(dir_) / "no-mail", fs::path(dir_) / "mail", ec);
        close(lock_);  // lets the next test in
    }
}

// True means that sendmail accepted the message, not that it has arrived. The process id in the
// file name keeps parallel test processes apart.
bool MailServer::submit(const std::string& from, const std::string& to,
                        const std::string& message) const {
    const fs::path file = fs::path(dir_) / ("submit-" + std::to_string(getpid()) + ".eml");
    std::ofstream(file, std::ios::binary) << message;
    const int code =
        run(sendmail() + " -f '" + from + "' -- '" + to + "' < '" + file.string() + "'");
    fs::remove(file);
    return code == 0;
}

std::string MailServer::sendmail() const {
    return "/usr/sbin/sendmail -C " + dir_ + "/etc";
}

// Waits until the current holder is done; a second call on the same object does nothing. O_CLOEXEC
// matters because a child that inherited the descriptor would keep the lock alive after the close.
void MailServer::take_gateway() {
    if (lock_ >= 0) return;
    lock_ = open((dir_ + "/gateway.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    flock(lock_, LOCK_EX);
    // Deferred mail from earlier tests would otherwise be retried by flush() and turn up in this
    // one.
    run("postsuper -c '" + dir_ + "/etc' -d ALL deferred");
}

// Only asks for a delivery attempt and does not wait for its outcome.
void MailServer::flush() const {
    run("postqueue -c '" + dir_ + "/etc' -f");
}

// The marker is sought in the raw message, so it has to survive there unencoded and unfolded. A
// mailbox without a directory counts as empty.
std::vector<std::string> MailServer::mailbox(const std::string& name,
                                             const std::string& marker) const {
    std::vector<std::string> out;
    const fs::path box = fs::path(dir_) / "mailboxes" / name / "new";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(box, ec)) {
        std::string m = slurp(e.path());
        if (m.find(marker) != std::string::npos) out.push_back(std::move(m));
    }
    return out;
}

// The check runs at least once, and the deadline is looked at only after it fails. With quick
// checks and 0.5 seconds it runs at about 0, 0.2, 0.4 and 0.6 before giving up.
bool eventually(const std::function<bool()>& check, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!check()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

}  // namespace qb::test
