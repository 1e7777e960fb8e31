/*
 * Draws a screen of character and attribute cells on the terminal at standard output and sends
 * only the cells that changed. One static Terminal looks up the capabilities at first use and
 * remembers what each cell last showed. Drawing steps add to one string, which is written in one
 * go at the end of a call. Setup also prepares the string that gives colours and cursor back, so
 * that leaving, even from a signal handler, needs no further lookup.
 */
#include "platform/bios/mirror.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/bios/signals.h"
#include "platform/dos/codepage.h"
#include "platform/dos/console.h"

// terminfo last: its header defines a macro for every capability name.
#include <term.h>

namespace qb::bios::mirror {
namespace {

// BIOS colour numbers to the terminal's: blue and red, cyan and brown swap.
constexpr int kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// tigetstr answers -1 for a name that is no string capability and null for one the terminal lacks.
// Both become null here, which put skips.
const char* capability(const char* name) {
    char* s = tigetstr(name);
    return s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

// tputs takes a plain function without a context argument, so collect finds its target here. put
// sets it before each use.
std::string* g_out = nullptr;
int collect(int c) {
    g_out->push_back(static_cast<char>(c));
    return c;
}

class Terminal;
Terminal& terminal();

class Terminal {
  public:
    bool ready() {
        if (!checked_) setup();
        return ready_;
    }

    void show(const std::uint8_t* cells, bool mono, Position cursor, bool hidden, bool full) {
        // The size is read again only on a full redraw, so that is when a resized terminal is
        // noticed.
        if (full || !drawn_ || mono != mono_) {
            size();
            put(sgr0_);
            put(clear_);
            attr_ = -1;
            // A cell value lies between 0 and 0xFFFF, so -1 matches none and each visible cell is
            // sent again.
            shown_.assign(shown_.size(), -1);
            drawn_ = true;
            mono_ = mono;
        }
        int rows = std::min(rows_, kRows), cols = std::min(cols_, kColumns);
        for (int r = 0; r < rows; ++r) {
            int at = -1;  // the terminal's column when known on this row
            for (int c = 0; c < cols; ++c) {
                // Writing the terminal's last cell would scroll it.
                if (auto_margin_ && r == rows_ - 1 && c == cols_ - 1) continue;
                std::size_t i = static_cast<std::size_t>(r * kColumns + c);
                int cell = cells[2 * i] | (cells[2 * i + 1] << 8);
                if (shown_[i] == cell) continue;
                shown_[i] = cell;
                // The cursor is moved only at the start of a run: when columns 5, 6 and 7 changed,
                // one move to 5 is enough, as each character advances it.
                if (at != c) put(tparm(cup_, r, c));
                std::uint8_t attr = cells[2 * i + 1];
                set_attr(attr);
                // The mask leaves out intensity and blinking, so 0x00, 0x08, 0x80 and 0x88 all
                // show a blank.
                bool invisible = mono && (attr & 0x77) == 0;
                out_ += dos::cp437_glyph(invisible ? std::uint8_t{' '} : cells[2 * i]);
                at = c + 1;
            }
        }
        // The cursor may stand beyond a smaller terminal's edge, so it is held to the last row and
        // column.
        put(tparm(cup_, std::min(cursor.row, rows_ - 1), std::min(cursor.col, cols_ - 1)));
        if (hidden != hidden_) put(hidden ? civis_ : cnorm_);
        hidden_ = hidden;
        flush();
    }

    void ring_bell() {
        if (!ready()) return;
        put(bel_);
        flush();
    }

    // Leaves the terminal's own colours and cursor for whatever runs next.
    void leave() {
        // A terminal that was never drawn on needs no reset.
        if (drawn_) dos::write_standard_output(leave_);
    }

    // The same from a signal handler: nothing but a write.
    static void leave_on_signal() {
        const Terminal& t = terminal();
        if (!t.drawn_) return;
        for (std::size_t done = 0; done < t.leave_.size();) {
            ssize_t n = ::write(STDOUT_FILENO, t.leave_.data() + done, t.leave_.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

  private:
    void setup() {
        checked_ = true;
        int err = 0;
        if (isatty(STDOUT_FILENO) == 0) return;
        // With a place for the error code setupterm returns on failure; given null it would print
        // a message and end the program.
        if (setupterm(nullptr, STDOUT_FILENO, &err) != 0) return;
        cup_ = capability("cup");
        // Drawing depends on cursor moves, so this capability is required. The others may be null.
        if (cup_ == nullptr) return;
        sgr0_ = capability("sgr0");
        clear_ = capability("clear");
        setaf_ = capability("setaf");
        setab_ = capability("setab");
        bold_ = capability("bold");
        rev_ = capability("rev");
        smul_ = capability("smul");
        blink_ = capability("blink");
        civis_ = capability("civis");
        cnorm_ = capability("cnorm");
        bel_ = capability("bel");
        // Both colour setters must exist; otherwise 0 sends set_attr down the monochrome path,
        // which keeps a null string away from tparm.
        colours_ = setaf_ != nullptr && setab_ != nullptr ? tigetnum("colors") : 0;
        auto_margin_ = tigetflag("am") > 0;
        size();
        shown_.assign(static_cast<std::size_t>(kRows * kColumns), -1);
        put(sgr0_);
        put(cnorm_);
        // The two puts above went into out_; the swap keeps them as the farewell text and leaves
        // out_ empty for drawing.
        leave_.swap(out_);
        ready_ = true;
        std::atexit([] { terminal().leave(); });
        restore_on_ending_signal(leave_on_signal);
    }

    void size() {
        struct winsize ws {};
        rows_ = tigetnum("lines");
        cols_ = tigetnum("cols");
        // The window's real size outranks the terminfo entry, which may describe a default one.
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
            rows_ = ws.ws_row;
            cols_ = ws.ws_col;
        }
        if (rows_ <= 0) rows_ = kRows;
        if (cols_ <= 0) cols_ = kColumns;
    }

    void set_attr(std::uint8_t attr) {
        if (attr == attr_) return;
        attr_ = attr;
        // The capabilities below only switch things on, so the old attribute has to be cleared
        // first.
        put(sgr0_);
        int fg = attr & 7, bg = (attr >> 4) & 7;
        bool bright = (attr & 0x08) != 0;
        if (attr & 0x80) put(blink_);
        if (mono_ || colours_ < 8) {
            // Monochrome: reverse on a lit background, underline for fore-
            // ground 1, intensity as bold.
            if (bg != 0 && fg == 0) put(rev_);
            if (fg == 1 && bg == 0) put(smul_);
            if (bright) put(bold_);
            return;
        }
        if (bright && colours_ < 16) put(bold_);
        // Attribute 0x1E has foreground 6, bright, on background 1. With 16 colours that gives 3 +
        // 8 = 11 on 4; with 8 colours it gives bold and 3 on 4.
        put(tparm(setaf_, kTerminalColour[fg] + (bright && colours_ >= 16 ? 8 : 0)));
        put(tparm(setab_, kTerminalColour[bg]));
    }

    void put(const char* s) {
        if (s == nullptr) return;
        g_out = &out_;
        tputs(s, 1, collect);
    }

    void flush() {
        dos::write_standard_output(out_);
        out_.clear();
    }

    bool checked_ = false, ready_ = false, drawn_ = false, mono_ = false, hidden_ = false;
    bool auto_margin_ = false;
    int rows_ = kRows, cols_ = kColumns, colours_ = 0, attr_ = -1;
    const char *cup_ = nullptr, *sgr0_ = nullptr, *clear_ = nullptr, *setaf_ = nullptr,
               *setab_ = nullptr, *bold_ = nullptr, *rev_ = nullptr, *smul_ = nullptr,
               *blink_ = nullptr, *civis_ = nullptr, *cnorm_ = nullptr, *bel_ = nullptr;
    // One entry per cell, the character in the low byte and the attribute in the high byte, or -1
    // when unknown.
    std::vector<int> shown_;
    std::string out_, leave_;
};

Terminal& terminal() {
    static Terminal t;
    return t;
}

}  // namespace

bool active() {
    return terminal().ready();
}

void show(const std::uint8_t* cells, bool mono, Position cursor, bool cursor_hidden, bool full) {
    if (active()) terminal().show(cells, mono, cursor, cursor_hidden, full);
}

void ring_bell() {
    terminal().ring_bell();
}

}  // namespace qb::bios::mirror
