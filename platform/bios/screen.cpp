#include "platform/bios/screen.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/bios/mirror.h"
#include "platform/bios/timer.h"
#include "platform/dos/console.h"

namespace qb::bios {
namespace {

// The screen file: a 32-byte header, then the cells row by row, each a
// character byte and an attribute byte.
constexpr char kMagic[8] = {'Q', 'B', 'S', 'C', 'R', 'E', 'E', 'N'};
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kHeader = 32;
constexpr std::size_t kFileSize = kHeader + kColumns * kRows * 2;
constexpr std::size_t kOffVersion = 8, kOffColumns = 10, kOffRows = 11, kOffMode = 12,
                      kOffDisplay = 13, kOffRow = 14, kOffCol = 15, kOffShapeStart = 16,
                      kOffShapeEnd = 17, kOffDrawer = 20;

std::string station_file(const char* name) {
    const char* station = std::getenv("QBSTATION");
    if (station == nullptr || *station == 0) return "";
    std::string p = station;
    if (p.back() != '/') p += '/';
    return p + name;
}

std::uint32_t get32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool mode_allowed(std::uint8_t mode, Display d) {
    if (d == Display::mono) return mode == kModeMono;
    return mode == kModeGrey || mode == kModeColour || mode == kModeMono || mode == kModeGraphics;
}

CursorShape usual_shape(std::uint8_t mode) {
    return mode == kModeMono ? CursorShape{11, 12} : CursorShape{6, 7};
}

bool header_sound(const std::uint8_t* b, Display d) {
    return std::memcmp(b, kMagic, sizeof kMagic) == 0 &&
           (b[kOffVersion] | (b[kOffVersion + 1] << 8)) == kVersion && b[kOffColumns] == kColumns &&
           b[kOffRows] == kRows && b[kOffDisplay] == static_cast<std::uint8_t>(d) &&
           mode_allowed(b[kOffMode], d) && b[kOffRow] < kRows && b[kOffCol] < kColumns &&
           b[kOffShapeStart] < 0x40 && b[kOffShapeEnd] < 0x20;
}

void blank_cells(std::uint8_t* b) {
    for (std::size_t i = kHeader; i < kFileSize; i += 2) {
        b[i] = ' ';
        b[i + 1] = 0x07;
    }
}

// What the machine shows when it is switched on: a blank screen in the
// display's text mode.
void power_on(std::uint8_t* b, Display d) {
    std::memset(b, 0, kHeader);
    std::memcpy(b, kMagic, sizeof kMagic);
    b[kOffVersion] = kVersion & 0xFF;
    b[kOffVersion + 1] = kVersion >> 8;
    b[kOffColumns] = kColumns;
    b[kOffRows] = kRows;
    b[kOffDisplay] = static_cast<std::uint8_t>(d);
    b[kOffMode] = d == Display::mono ? kModeMono : kModeColour;
    CursorShape s = usual_shape(b[kOffMode]);
    b[kOffShapeStart] = s.start;
    b[kOffShapeEnd] = s.end;
    blank_cells(b);
}

struct DisplayCache {
    std::string path;
    Display value = Display::colour;
    bool known = false;
};
DisplayCache& display_cache() {
    static DisplayCache c;
    return c;
}

// The buffer in use: the workstation's mapped file, or the process's own.
class Buffer {
  public:
    std::uint8_t* bytes() {
        std::string path = screen_path();
        if (path != path_) unmap();
        path_ = path;
        Display d = display();
        if (!path.empty() && (map_ != nullptr || map(d))) {
            if (still_ours(d)) return map_;
            unmap();
            if (map(d)) return map_;
        }
        if (own_.empty()) own_.resize(kFileSize);
        if (!header_sound(own_.data(), d)) power_on(own_.data(), d);
        return own_.data();
    }

  private:
    // The file is still the one mapped, whole and sound; anything else was
    // changed from outside and is mapped afresh.
    bool still_ours(Display d) {
        struct stat a {
        }, b{};
        return fstat(fd_, &a) == 0 && ::stat(path_.c_str(), &b) == 0 && a.st_ino == b.st_ino &&
               a.st_dev == b.st_dev && a.st_size == static_cast<off_t>(kFileSize) &&
               header_sound(map_, d);
    }

    bool map(Display d) {
        int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) return false;
        struct stat st {};
        if (flock(fd, LOCK_EX) != 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return false;
        }
        bool rebuild = st.st_size != static_cast<off_t>(kFileSize);
        if (rebuild && (ftruncate(fd, 0) != 0 || ftruncate(fd, kFileSize) != 0)) {
            ::close(fd);
            return false;
        }
        void* m = mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (m == MAP_FAILED) {
            ::close(fd);
            return false;
        }
        map_ = static_cast<std::uint8_t*>(m);
        fd_ = fd;
        if (rebuild || !header_sound(map_, d)) power_on(map_, d);
        flock(fd, LOCK_UN);
        return true;
    }

    void unmap() {
        if (map_ != nullptr) munmap(map_, kFileSize);
        if (fd_ >= 0) ::close(fd_);
        map_ = nullptr;
        fd_ = -1;
    }

    std::string path_;
    int fd_ = -1;
    std::uint8_t* map_ = nullptr;
    std::vector<std::uint8_t> own_;
};

std::uint8_t* buffer() {
    static Buffer b;
    return b.bytes();
}

std::uint8_t* cell_at(std::uint8_t* b, int row, int col) {
    return b + kHeader + (static_cast<std::size_t>(row) * kColumns + col) * 2;
}

bool on_screen(Position p) {
    return p.row >= 0 && p.row < kRows && p.col >= 0 && p.col < kColumns;
}

Window clamped(const Window& w) {
    Window c;
    c.left = std::clamp(w.left, 0, kColumns - 1);
    c.right = std::clamp(w.right, c.left, kColumns - 1);
    c.top = std::clamp(w.top, 0, kRows - 1);
    c.bottom = std::clamp(w.bottom, c.top, kRows - 1);
    return c;
}

// Shows the change on the terminal when there is one.
void changed(std::uint8_t* b) {
    if (!mirror::active()) return;
    auto self = static_cast<std::uint32_t>(getpid());
    bool full = get32(b + kOffDrawer) != self;
    put32(b + kOffDrawer, self);
    mirror::show(b + kHeader, b[kOffMode] == kModeMono, {b[kOffRow], b[kOffCol]},
                 (b[kOffShapeStart] & 0x20) != 0, full);
}

void fill(std::uint8_t* b, const Window& w, int from_row, int to_row, std::uint8_t attr) {
    for (int r = from_row; r <= to_row; ++r)
        for (int c = w.left; c <= w.right; ++c) {
            std::uint8_t* cell = cell_at(b, r, c);
            cell[0] = ' ';
            cell[1] = attr;
        }
}

void scroll(std::uint8_t* b, const Window& window, int lines, std::uint8_t attr, bool up) {
    Window w = clamped(window);
    int height = w.bottom - w.top + 1;
    if (lines <= 0 || lines >= height) {
        fill(b, w, w.top, w.bottom, attr);
        return;
    }
    std::size_t width = static_cast<std::size_t>(w.right - w.left + 1) * 2;
    if (up) {
        for (int r = w.top; r + lines <= w.bottom; ++r)
            std::memmove(cell_at(b, r, w.left), cell_at(b, r + lines, w.left), width);
        fill(b, w, w.bottom - lines + 1, w.bottom, attr);
    } else {
        for (int r = w.bottom; r - lines >= w.top; --r)
            std::memmove(cell_at(b, r, w.left), cell_at(b, r - lines, w.left), width);
        fill(b, w, w.top, w.top + lines - 1, attr);
    }
}

// DOS console writes from platform/dos come here once this file is linked.
void dos_console(std::string_view text) {
    console_output(text);
}
// The screen sees CR LF for each bare LF; plain standard output keeps the text.
void dos_console_text(std::string_view text) {
    std::string screen;
    screen.reserve(text.size() + 8);
    char prev = 0;
    for (char c : text) {
        if (c == '\n' && prev != '\r') screen += '\r';
        screen += c;
        prev = c;
    }
    teletype(screen, kFullScreen, -1);
    if (!mirror::active()) dos::write_standard_output(text);
}
const bool kConsoleHooked =
    (dos::set_console_sink(&dos_console), dos::set_console_text_sink(&dos_console_text), true);

}  // namespace

// Linkers pull this object into every program that links the library.
extern "C" const int qb_bios_screen_anchor = kConsoleHooked ? 1 : 0;

std::string screen_path() {
    return station_file("screen");
}

Display display() {
    std::string path = station_file("display");
    DisplayCache& c = display_cache();
    if (c.known && c.path == path) return c.value;
    c.path = path;
    c.known = true;
    c.value = Display::colour;
    if (std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "r")) {
        char word[8] = {};
        if (std::fgets(word, sizeof word, f) != nullptr && std::strncmp(word, "mono", 4) == 0)
            c.value = Display::mono;
        std::fclose(f);
    }
    return c.value;
}

bool set_display(Display d) {
    std::string path = station_file("display");
    if (path.empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    bool ok = std::fputs(d == Display::mono ? "mono\n" : "colour\n", f) >= 0;
    ok = std::fclose(f) == 0 && ok;
    display_cache().known = false;
    return ok;
}

std::uint8_t video_mode() {
    return buffer()[kOffMode];
}

bool set_video_mode(std::uint8_t mode) {
    std::uint8_t* b = buffer();
    if (!mode_allowed(mode, static_cast<Display>(b[kOffDisplay]))) return false;
    b[kOffMode] = mode;
    CursorShape s = usual_shape(mode);
    b[kOffShapeStart] = s.start;
    b[kOffShapeEnd] = s.end;
    b[kOffRow] = b[kOffCol] = 0;
    blank_cells(b);
    changed(b);
    return true;
}

Position cursor() {
    std::uint8_t* b = buffer();
    return {b[kOffRow], b[kOffCol]};
}

void set_cursor(Position p) {
    std::uint8_t* b = buffer();
    b[kOffRow] = static_cast<std::uint8_t>(std::clamp(p.row, 0, kRows - 1));
    b[kOffCol] = static_cast<std::uint8_t>(std::clamp(p.col, 0, kColumns - 1));
    changed(b);
}

CursorShape cursor_shape() {
    std::uint8_t* b = buffer();
    return {b[kOffShapeStart], b[kOffShapeEnd]};
}

void set_cursor_shape(CursorShape s) {
    std::uint8_t* b = buffer();
    b[kOffShapeStart] = s.start & 0x3F;
    b[kOffShapeEnd] = s.end & 0x1F;
    changed(b);
}

Cell read_cell(Position p) {
    if (!on_screen(p)) return {};
    const std::uint8_t* c = cell_at(buffer(), p.row, p.col);
    return {c[0], c[1]};
}

void write_cell(Position p, Cell c) {
    if (!on_screen(p)) return;
    std::uint8_t* b = buffer();
    std::uint8_t* cell = cell_at(b, p.row, p.col);
    cell[0] = c.ch;
    cell[1] = c.attr;
    changed(b);
}

void write_string(Position p, std::string_view text, std::uint8_t attr) {
    if (!on_screen(p)) return;
    std::uint8_t* b = buffer();
    std::size_t room = static_cast<std::size_t>((kRows - p.row) * kColumns - p.col);
    std::uint8_t* cell = cell_at(b, p.row, p.col);
    for (std::size_t i = 0; i < std::min(room, text.size()); ++i, cell += 2) {
        cell[0] = static_cast<std::uint8_t>(text[i]);
        cell[1] = attr;
    }
    changed(b);
}

void scroll_up(const Window& w, int lines, std::uint8_t attr) {
    std::uint8_t* b = buffer();
    scroll(b, w, lines, attr, true);
    changed(b);
}

void scroll_down(const Window& w, int lines, std::uint8_t attr) {
    std::uint8_t* b = buffer();
    scroll(b, w, lines, attr, false);
    changed(b);
}

void clear_screen(std::uint8_t attr) {
    std::uint8_t* b = buffer();
    scroll(b, kFullScreen, 0, attr, true);
    b[kOffRow] = b[kOffCol] = 0;
    changed(b);
}

void teletype(std::string_view text, const Window& window, int attr) {
    std::uint8_t* b = buffer();
    Window w = clamped(window);
    int row = std::clamp<int>(b[kOffRow], w.top, w.bottom);
    int col = std::clamp<int>(b[kOffCol], w.left, w.right);
    auto line_feed = [&] {
        if (row < w.bottom) {
            ++row;
            return;
        }
        // New lines take the attribute under the cursor, as the BIOS does.
        std::uint8_t fill_attr =
            attr >= 0 ? static_cast<std::uint8_t>(attr) : cell_at(b, row, col)[1];
        scroll(b, w, 1, fill_attr, true);
    };
    auto put = [&](std::uint8_t ch) {
        std::uint8_t* cell = cell_at(b, row, col);
        cell[0] = ch;
        if (attr >= 0) cell[1] = static_cast<std::uint8_t>(attr);
        if (++col > w.right) {
            col = w.left;
            line_feed();
        }
    };
    for (char byte : text) {
        auto ch = static_cast<std::uint8_t>(byte);
        switch (ch) {
            case '\a':
                mirror::ring_bell();
                break;
            case '\b':
                if (col > w.left) --col;
                break;
            case '\t':
                do put(' ');
                while ((col - w.left) % 8 != 0);
                break;
            case '\n':
                line_feed();
                break;
            case '\r':
                col = w.left;
                break;
            default:
                put(ch);
        }
    }
    b[kOffRow] = static_cast<std::uint8_t>(row);
    b[kOffCol] = static_cast<std::uint8_t>(col);
    changed(b);
}

void console_output(std::string_view text, const Window& w, int attr) {
    teletype(text, w, attr);
    if (mirror::active()) return;
    dos::write_standard_output(text);
}

void beep(unsigned hz, unsigned ms) {
    (void)hz;  // a terminal has one bell
    mirror::ring_bell();
    sleep_milliseconds(ms);
}

}  // namespace qb::bios
