/*
 * Delivers key codes from two sources: a queue file that other processes can write to, and
 * standard input, either a terminal in raw mode or plain bytes. The reading calls share one loop,
 * next_key, which takes from the queue first, then from the input, and sleeps briefly when both
 * are empty; read_line adds the line editing on top. The queue is opened and locked afresh for
 * each access, so no state of it is kept here. The state of the input lives in one static
 * Terminal, set up at the first look at it and put back at exit or on an ending signal.
 */
#include "platform/bios/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/bios/screen.h"
#include "platform/bios/signals.h"
#include "platform/bios/timer.h"

namespace qb::bios {
namespace {

// The wait holds for each further byte. A longer one makes a lone Esc slower to answer, a shorter
// one may cut a cursor key's sequence apart on a slow line.
constexpr int kEscWaitMs = 40;  // an Esc alone is not followed by a sequence

// ---- the workstation's key queue: 2-byte little-endian key codes --------

class QueueLock {
  public:
    // Creates the file when it is absent and waits until the lock is free. On failure fd() is -1,
    // which callers must check before use.
    explicit QueueLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) return;
        // The zeroed struct matters twice: a length of 0 locks the whole file however it grows,
        // and this kind of lock demands a zero l_pid. It belongs to the open file and not to the
        // process, so two QueueLocks in one process exclude each other too.
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (fcntl(fd_, F_OFD_SETLKW, &fl) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~QueueLock() {
        // Closing the descriptor is what releases the lock.
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

// A read error ends the loop just like the end of the file, and what was read so far is returned.
std::vector<unsigned char> read_all(int fd) {
    std::vector<unsigned char> out;
    unsigned char buf[512];
    lseek(fd, 0, SEEK_SET);
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

bool queue_peek(Key* k, bool consume) {
    std::string path = key_queue_path();
    if (path.empty()) return false;
    // QueueLock would create the file, so a mere look at an absent queue has to stop here.
    if (access(path.c_str(), F_OK) != 0) return false;
    QueueLock lock(path);
    if (lock.fd() < 0) return false;
    auto bytes = read_all(lock.fd());
    // A key needs both bytes, the low one first: 0D 1C gives 0x1C0D, which is Enter.
    if (bytes.size() < 2) return false;
    *k = static_cast<Key>(bytes[0] | (bytes[1] << 8));
    if (consume) {
        // The file is emptied before the rest goes back to its start; otherwise the last two old
        // bytes would remain behind the shorter text. The lock is held from the read to the write,
        // so no key that another process adds is lost between them.
        if (ftruncate(lock.fd(), 0) != 0) return false;
        lseek(lock.fd(), 0, SEEK_SET);
        if (bytes.size() > 2 && ::write(lock.fd(), bytes.data() + 2, bytes.size() - 2) < 0)
            return false;
    }
    return true;
}

// ---- the terminal -------------------------------------------------------

struct Terminal {
    bool checked = false;
    bool tty = false;
    // Set only for a pipe or file, since a terminal may always send more.
    bool eof = false;
    // True only while our own settings are in force, so restoring twice does no harm.
    bool raw = false;
    struct termios saved {};
    // next_byte serves these before it reads more. decode_escape also puts a byte back here, from
    // a terminal as well.
    std::deque<unsigned char> pending;  // bytes read from a non-terminal input
};

Terminal& term() {
    static Terminal t;
    return t;
}

void restore_terminal() {
    Terminal& t = term();
    if (t.raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &t.saved);
        t.raw = false;
    }
}

void ensure_terminal() {
    Terminal& t = term();
    if (t.checked) return;
    // Set before anything can fail, so a failed setup is not tried again.
    t.checked = true;
    t.tty = isatty(STDIN_FILENO) != 0;
    if (!t.tty || tcgetattr(STDIN_FILENO, &t.saved) != 0) return;
    struct termios raw = t.saved;
    // Without ICANON bytes arrive before Enter is typed. Without ICRNL Enter arrives as CR, and
    // without IXON Ctrl-S and Ctrl-Q are ordinary keys. ISIG is left alone, so Ctrl-C still raises
    // its signal.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
    // A read now returns at once even with nothing there; the waiting is left to poll in
    // input_ready.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    t.raw = true;
    // term() built its object before this registration, so at exit the handler runs before that
    // object is destroyed.
    std::atexit(restore_terminal);
    restore_on_ending_signal(restore_terminal);
}

bool input_ready(int timeout_ms) {
    struct pollfd p {
        STDIN_FILENO, POLLIN, 0
    };
    // A pipe whose writer has gone may report only a hang-up. It counts as ready so that the
    // following read can find the end.
    return poll(&p, 1, timeout_ms) > 0 && (p.revents & (POLLIN | POLLHUP)) != 0;
}

// One byte of input, waiting at most timeout_ms (-1: forever). False when none.
bool next_byte(unsigned char* c, int timeout_ms) {
    Terminal& t = term();
    if (!t.pending.empty()) {
        *c = t.pending.front();
        t.pending.pop_front();
        return true;
    }
    if (t.eof) return false;
    if (!input_ready(timeout_ms)) return false;
    ssize_t n = ::read(STDIN_FILENO, c, 1);
    if (n == 1) return true;
    // With VMIN at 0 a terminal returns 0 when no byte is there, so 0 means the end only for other
    // input.
    if (n == 0 && !t.tty) t.eof = true;
    return false;
}

bool terminal_waiting() {
    ensure_terminal();
    Terminal& t = term();
    if (!t.pending.empty()) return true;
    if (t.eof || !input_ready(0)) return false;
    if (t.tty) return true;
    // A pipe or file at its end reports readable: look at the byte.
    unsigned char c = 0;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) {
        // The look has taken the byte out of the pipe, so it is kept for next_byte.
        t.pending.push_back(c);
        return true;
    }
    if (n == 0) t.eof = true;
    return false;
}

struct Sequence {
    const char* text;
    Key key;
};

// Texts stand without their Esc, as decode_escape collects them. Terminals differ in what they
// send, hence several texts for one key. None may exceed 12 bytes, where the collecting stops.
constexpr Sequence kSequences[] = {
    {"[A", kKeyUp},    {"[B", kKeyDown},         {"[C", kKeyRight},      {"[D", kKeyLeft},
    {"OA", kKeyUp},    {"OB", kKeyDown},         {"OC", kKeyRight},      {"OD", kKeyLeft},
    {"[H", kKeyHome},  {"OH", kKeyHome},         {"[1~", kKeyHome},      {"[7~", kKeyHome},
    {"[F", kKeyEnd},   {"OF", kKeyEnd},          {"[4~", kKeyEnd},       {"[8~", kKeyEnd},
    {"[5~", kKeyPgUp}, {"[6~", kKeyPgDn},        {"[2~", kKeyInsert},    {"[3~", kKeyDelete},
    {"[21~", kKeyF10}, {"[21;2~", kKeyShiftF10}, {"[34~", kKeyShiftF10},
};

// Decodes what follows an Esc byte; 0 for an unknown sequence.
Key decode_escape() {
    unsigned char c = 0;
    if (!next_byte(&c, kEscWaitMs)) return kKeyEsc;
    if (c != '[' && c != 'O') {
        term().pending.push_front(c);  // Esc then an ordinary key
        return kKeyEsc;
    }
    std::string seq(1, static_cast<char>(c));
    while (seq.size() < 12 && next_byte(&c, kEscWaitMs)) {
        seq += static_cast<char>(c);
        // A byte from 0x40 to 0x7E ends a sequence: in "[21;2~" the digits and the semicolon lie
        // below that range and the tilde closes it.
        if (c >= 0x40 && c <= 0x7E && !(seq.size() == 1)) break;
    }
    for (const auto& s : kSequences)
        if (seq == s.text) return s.key;
    return 0;
}

bool terminal_read(Key* k) {
    ensure_terminal();
    unsigned char c = 0;
    for (;;) {
        if (!next_byte(&c, term().tty ? -1 : 0)) return false;
        if (c == 0x1B) {
            Key decoded = decode_escape();
            if (decoded == 0) continue;  // unknown sequence: dropped
            *k = decoded;
            return true;
        }
        *k = key_of_char(c);
        return true;
    }
}

}  // namespace

std::string key_queue_path() {
    const char* station = std::getenv("QBSTATION");
    if (station == nullptr || *station == 0) return "";
    std::string p = station;
    if (p.back() != '/') p += '/';
    return p + "keys.q";
}

Key key_of_char(unsigned char c) {
    // Indexed from a to z for both cases, so only the low byte differs: 'a' gives 0x1E61 and 'A'
    // gives 0x1E41.
    static constexpr unsigned char kLetters[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    switch (c) {
        case '\r':
        case '\n':
            return kKeyEnter;
        case 0x7F:
        case 0x08:
            return kKeyBackspace;
        case '\t':
            return kKeyTab;
        case 0x1B:
            return kKeyEsc;
        case ' ':
            return 0x3920;
        default:
            break;
    }
    // Characters without an entry keep scan code 0, so '.' gives 0x002E, while '1' gives 0x0231
    // and '0' gives 0x0B30.
    unsigned scan = 0;
    if (c >= 'a' && c <= 'z') scan = kLetters[c - 'a'];
    if (c >= 'A' && c <= 'Z') scan = kLetters[c - 'A'];
    if (c >= '1' && c <= '9') scan = 0x02u + (c - '1');
    if (c == '0') scan = 0x0B;
    return static_cast<Key>((scan << 8) | c);
}

bool key_waiting() {
    Key k = 0;
    if (queue_peek(&k, false)) return true;
    return terminal_waiting();
}

// Nothing can ever arrive: no workstation queue and input at its end.
bool input_ended() {
    return key_queue_path().empty() && term().eof;
}

namespace {

// A key; with lines, Esc at once when input has ended and the queue is empty
// (*ended says so), which for a workstation answers a prompt of a script run
// without input. A single key is waited for in the queue, where another
// process may type it.
Key next_key(bool lines, bool* ended) {
    *ended = false;
    for (;;) {
        Key k = 0;
        if (queue_peek(&k, true)) return k;
        if (terminal_waiting() && terminal_read(&k)) return k;
        if (lines ? term().eof : input_ended()) {
            *ended = true;
            // The code equals a typed Esc; only *ended tells the two apart.
            return kKeyEsc;
        }
        // Two sources are watched, so the loop cannot block on either of them.
        sleep_milliseconds(20);
    }
}

}  // namespace

// Does not look at the input itself: the end must have been met by an earlier read or look.
bool line_input_ended() {
    Key k = 0;
    return !queue_peek(&k, false) && term().eof;
}

Key read_key() {
    bool ended = false;
    return next_key(false, &ended);
}

Key read_line_key() {
    bool ended = false;
    return next_key(true, &ended);
}

void discard_keys() {
    std::string path = key_queue_path();
    if (!path.empty() && access(path.c_str(), F_OK) == 0) {
        QueueLock lock(path);
        if (lock.fd() >= 0 && ftruncate(lock.fd(), 0) != 0) {
            // the keys stay; nothing else to do about it
        }
    }
    ensure_terminal();
    Terminal& t = term();
    t.pending.clear();
    // Only a terminal's unread input is flushed. Bytes still unread in a pipe or file stay there.
    if (t.tty) tcflush(STDIN_FILENO, TCIFLUSH);
}

std::string read_line(std::size_t max_chars, Echo echo) {
    std::string line;
    auto show = [&](std::string_view text) {
        if (echo == Echo::on) console_output(text);
    };
    for (;;) {
        bool ended = false;
        Key k = next_key(true, &ended);
        unsigned char c = key_ascii(k);
        // The second test also accepts a CR whose scan code is not that of Enter.
        if (k == kKeyEnter || c == '\r') {
            show("\r");
            return line;
        }
        if (c == 0x1B) {
            // At the end of input the characters typed so far are returned; a typed Esc throws
            // them away and starts again.
            if (ended) return line;
            show("\\\r\n");
            line.clear();
        } else if (c == 0x08) {
            if (line.empty()) continue;
            line.pop_back();
            show("\b \b");
        } else if (c == 0) {
            continue;  // function and cursor keys have no place in a line
        } else if (line.size() >= max_chars) {
            beep(800, 30);
        } else {
            line.push_back(static_cast<char>(c));
            show(std::string_view(&line.back(), 1));
        }
    }
}

bool push_keys(const std::u16string& keys) {
    std::string path = key_queue_path();
    if (path.empty()) return false;
    QueueLock lock(path);
    // All keys go out in one write under one lock, so keys from another process cannot land
    // between them.
    if (lock.fd() < 0) return false;
    std::vector<unsigned char> bytes;
    for (char16_t k : keys) {
        bytes.push_back(static_cast<unsigned char>(k & 0xFF));
        bytes.push_back(static_cast<unsigned char>(k >> 8));
    }
    if (lseek(lock.fd(), 0, SEEK_END) < 0) return false;
    return ::write(lock.fd(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

bool push_key(Key k) {
    return push_keys(std::u16string(1, static_cast<char16_t>(k)));
}

}  // namespace qb::bios
