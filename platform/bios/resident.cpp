/*
 * Leaves a copy of the program running behind a workstation, reachable through a Unix socket that
 * bears its signature in the workstation's tsr directory. stay_resident sets up the socket and
 * forks; the copy then loops in Copy::run, reporting passed ticks to one hook and handing messages
 * to the other. The remaining calls go through connect_to, and those that want an answer use talk
 * for one request and one reply per connection. A socket file can outlive its copy, so only a
 * connection that succeeds counts as presence.
 */
#include "platform/bios/resident.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/bios/timer.h"

namespace qb::bios {
namespace {

// A request is one kind byte and the message; the reply is what comes back
// before the resident copy closes the connection.
constexpr char kMessage = 'M';
constexpr char kRemove = 'R';
constexpr char kRemoved[] = "removed";
constexpr std::size_t kMaxRequest = 65536;
constexpr int kTalkTimeoutMs = 2000;

std::string station_dir() {
    const char* station = std::getenv("QBSTATION");
    return station == nullptr ? "" : station;
}

std::string channel_dir() {
    std::string s = station_dir();
    if (s.empty()) return "";
    if (s.back() != '/') s += '/';
    return s + "tsr";
}

int open_channel_dir(bool create) {
    std::string d = channel_dir();
    if (d.empty()) return -1;
    // A directory left by an earlier start is fine, so EEXIST is no failure.
    if (create && ::mkdir(d.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    return ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Socket paths are short whatever the workstation's path: through the
// directory's descriptor.
bool address_of(int dir, const std::string& signature, sockaddr_un* a) {
    std::memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    // dir must stay open until bind or connect has used the address, since the path leads through
    // its number. A path that was cut short is refused.
    int n = std::snprintf(a->sun_path, sizeof a->sun_path, "/proc/self/fd/%d/%s", dir,
                          signature.c_str());
    return n > 0 && static_cast<std::size_t>(n) < sizeof a->sun_path;
}

// Keeps a silent partner from holding up either side for ever. Only whole seconds count: 2000
// gives 2, while a value under 1000 would give 0, which these options take as no limit.
void set_timeouts(int s) {
    struct timeval tv {
        kTalkTimeoutMs / 1000, 0
    };
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool send_all(int s, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed connection into an error result; otherwise SIGPIPE could end
        // the process.
        ssize_t n = ::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads to the end of the stream, at most limit bytes; false on an error.
bool receive_all(int s, std::string* out, std::size_t limit) {
    char buf[4096];
    for (;;) {
        ssize_t n = ::recv(s, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out->append(buf, static_cast<std::size_t>(n));
        // Tested after the append, so on failure out may hold up to one buffer more than the
        // limit.
        if (out->size() > limit) return false;
    }
}

// Returns a connected socket that the caller must close, or -1. The directory is needed only while
// connecting and is closed on both paths.
int connect_to(const std::string& signature, pid_t* peer = nullptr) {
    if (!valid_signature(signature)) return -1;
    int dir = open_channel_dir(false);
    if (dir < 0) return -1;
    sockaddr_un a{};
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ok = s >= 0 && address_of(dir, signature, &a) &&
              ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(dir);
    if (!ok) {
        if (s >= 0) ::close(s);
        return -1;
    }
    if (peer != nullptr) {
        struct ucred cred {};
        socklen_t len = sizeof cred;
        bool known = getsockopt(s, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0;
        *peer = known && cred.uid == getuid() ? cred.pid : 0;  // only our own are stopped
    }
    set_timeouts(s);
    return s;
}

// Closes s whatever happens. No value means the exchange failed, which differs from an empty
// reply. Shutting down the sending side marks the end of the request: the copy reads to the end of
// the stream before it answers, so without it both sides would wait until the timeout.
std::optional<std::string> talk(int s, char kind, std::string_view message) {
    std::string request(1, kind);
    request.append(message);
    std::string reply;
    bool ok =
        send_all(s, request) && ::shutdown(s, SHUT_WR) == 0 && receive_all(s, &reply, kMaxRequest);
    ::close(s);
    if (!ok) return std::nullopt;
    return reply;
}

// ---- the resident copy --------------------------------------------------

class Copy {
  public:
    Copy(int listener, std::string signature, ResidentHooks hooks)
        : listener_(listener), signature_(std::move(signature)), hooks_(std::move(hooks)) {}

    [[noreturn]] void run() {
        dir_ = open_channel_dir(false);
        station_ = ::open(station_dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        // _exit and not exit, here and below, so that exit handlers inherited from the starter do
        // not run in the copy.
        if (dir_ < 0 || station_ < 0 || fstatat(dir_, signature_.c_str(), &st, 0) != 0) _exit(0);
        // Remembered so that workstation_alive can tell this socket from a later one of the same
        // name.
        channel_ino_ = st.st_ino;
        std::uint32_t last = ticks();
        // Wake about once a tick, but not more often than every 5 ms.
        int wait_ms = std::max(5, static_cast<int>(1000.0 / kTicksPerSecond * time_scale()));
        for (;;) {
            struct pollfd p {
                listener_, POLLIN, 0
            };
            if (poll(&p, 1, wait_ms) > 0 && (p.revents & POLLIN) != 0) serve();
            if (!workstation_alive()) _exit(0);
            std::uint32_t now = ticks();
            // The day's count is added before the subtraction so that the unsigned result stays
            // right across the wrap: from 0x1800AE to 1 gives 3. Ticks that pass while a message
            // is served are reported together in the next call.
            std::uint32_t passed = (now + 0x1800B0u - last) % 0x1800B0u;  // across midnight
            last = now;
            if (passed > 0 && hooks_.on_ticks) hooks_.on_ticks(passed);
        }
    }

  private:
    // Gone when the workstation directory or the channel was removed or
    // replaced.
    bool workstation_alive() {
        struct stat held {
        }, named{}, channel{};
        // An open descriptor outlives the removal of its directory, so the link count shows a
        // removal, and comparing inode and device with the path shows a replacement.
        return fstat(station_, &held) == 0 && held.st_nlink > 0 &&
               ::stat(station_dir().c_str(), &named) == 0 && named.st_ino == held.st_ino &&
               named.st_dev == held.st_dev && fstatat(dir_, signature_.c_str(), &channel, 0) == 0 &&
               channel.st_ino == channel_ino_;
    }

    // Handles one connection at a time, within the loop that also counts ticks. A request that is
    // empty or fails to arrive whole is dropped without a reply.
    void serve() {
        int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        set_timeouts(c);
        std::string request;
        if (!receive_all(c, &request, kMaxRequest) || request.empty()) {
            ::close(c);
            return;
        }
        if (request[0] == kRemove) {
            // The name goes before the reply, so whoever reads "removed" finds it free already.
            unlinkat(dir_, signature_.c_str(), 0);
            send_all(c, kRemoved);
            ::close(c);
            _exit(0);
        }
        // A request of any other kind gets an empty reply.
        std::string reply;
        if (request[0] == kMessage && hooks_.on_message)
            reply = hooks_.on_message(std::string_view(request).substr(1));
        send_all(c, reply);
        ::close(c);
    }

    int listener_;
    std::string signature_;
    ResidentHooks hooks_;
    int dir_ = -1, station_ = -1;
    ino_t channel_ino_ = 0;
};

// The copy has nothing to do with the starter's terminal, pipes or files: a
// reader of the starter's output sees its end when the starter ends.
void detach_standard_files(int keep) {
    // Everything but the listener is closed in two ranges: with keep at 7 these are 3 to 6 and 8
    // upwards. With keep at 3 the first range would be empty, hence the test.
    if (keep > 3) close_range(3, static_cast<unsigned>(keep) - 1, 0);
    close_range(static_cast<unsigned>(keep) + 1, ~0u, 0);
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    // dup2 makes copies without the close-on-exec flag, so the three standard files remain open
    // for programs the copy may start.
    for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
    ::close(null);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

// Neither a dot nor a slash can pass, so a signature stays a plain name inside the channel
// directory, and directory scans skip "." and "..".
bool valid_signature(std::string_view signature) {
    return !signature.empty() && signature.size() <= 16 &&
           std::all_of(signature.begin(), signature.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
           });
}

// Returns true in the starter once the first fork has worked, and false when the signature is
// unfit, a copy already answers or the setup fails. The copy itself never returns from here.
bool stay_resident(const std::string& signature, ResidentHooks hooks) {
    if (!valid_signature(signature)) return false;
    int dir = open_channel_dir(true);
    if (dir < 0) return false;
    // One starter at a time decides whether a copy is already there.
    if (flock(dir, LOCK_EX) != 0 || resident_present(signature)) {
        ::close(dir);
        return false;
    }
    // Reached only under the lock and when nobody answered. bind refuses a name that exists, so
    // the leftover has to go first.
    unlinkat(dir, signature.c_str(), 0);  // a copy that ended without removing it
    sockaddr_un a{};
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The socket listens before the fork, so a message sent as soon as this function returns finds
    // it and waits in its queue.
    if (listener < 0 || !address_of(dir, signature, &a) ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener, 8) != 0) {
        if (listener >= 0) ::close(listener);
        ::close(dir);
        return false;
    }
    std::fflush(nullptr);  // nothing buffered is written twice
    pid_t pid = fork();
    if (pid == 0) {
        ::close(dir);  // the lock stays with the starter
        // The first child leaves the starter's session and forks again. The copy is then no
        // session leader and cannot pick up a controlling terminal by opening one, and as the
        // first child ends at once, the starter's wait for it is short.
        setsid();
        if (fork() != 0) _exit(0);
        detach_standard_files(listener);
        Copy(listener, signature, std::move(hooks)).run();
    }
    ::close(listener);
    bool started = pid > 0;
    if (started) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    } else {
        // Without a child nobody would serve the socket, so its name is taken back.
        unlinkat(dir, signature.c_str(), 0);
    }
    ::close(dir);
    return started;
}

// Connecting and closing sends an empty request, which serve drops, so the question does not reach
// the copy's hooks.
bool resident_present(const std::string& signature) {
    int s = connect_to(signature);
    if (s < 0) return false;
    ::close(s);
    return true;
}

// No value means that no copy answered or the talk failed; an empty string is a real reply.
std::optional<std::string> message_resident(const std::string& signature,
                                            std::string_view message) {
    int s = connect_to(signature);
    if (s < 0) return std::nullopt;
    return talk(s, kMessage, message);
}

bool remove_resident(const std::string& signature) {
    int s = connect_to(signature);
    if (s < 0) return false;
    auto reply = talk(s, kRemove, {});
    // True only when the copy itself confirmed, which it does after taking its name away.
    return reply && *reply == kRemoved;
}

std::vector<std::string> resident_signatures() {
    std::vector<std::string> out;
    std::string d = channel_dir();
    DIR* dir = d.empty() ? nullptr : ::opendir(d.c_str());
    if (dir == nullptr) return out;
    while (dirent* e = ::readdir(dir))
        if (valid_signature(e->d_name) && resident_present(e->d_name)) out.emplace_back(e->d_name);
    ::closedir(dir);
    // readdir gives no particular order, so sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

int end_residents() {
    std::string d = channel_dir();
    DIR* dir = d.empty() ? nullptr : ::opendir(d.c_str());
    if (dir == nullptr) return 0;
    // The names are gathered first because ending a copy removes its entry, and the directory
    // should not change while it is being read.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir))
        if (valid_signature(e->d_name)) names.emplace_back(e->d_name);
    ::closedir(dir);
    int ended = 0;
    for (const auto& name : names) {
        pid_t peer = 0;
        int s = connect_to(name, &peer);
        if (s < 0) {
            ::unlink((d + "/" + name).c_str());  // nobody behind it
            continue;
        }
        auto reply = talk(s, kRemove, {});
        if (reply && *reply == kRemoved) {
            ++ended;
        } else if (peer > 0 && ::kill(peer, SIGTERM) == 0) {
            ::unlink((d + "/" + name).c_str());
            ++ended;
        }
    }
    return ended;
}

}  // namespace qb::bios
