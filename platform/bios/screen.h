// The console screen (BIOS video services and DOS teletype output).
//
// One 80 x 25 buffer of character and attribute cells per workstation: the
// file QBSTATION/screen, mapped into every program started there, so what one
// program leaves on the screen is what the next one finds. Without a
// workstation the buffer is private to the process. A screen file of the wrong
// size, another version or with impossible values is rebuilt as a blank
// screen. Programs of one workstation run one after another (a parent waits
// for its child), so cells are not locked.
//
// The workstation's display is colour unless QBSTATION/display holds "mono".
// When standard output is a terminal, every change is mirrored there; when it
// is not, console output is written to standard output as plain text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qb::bios {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

inline constexpr std::uint8_t kModeGrey = 2;         // 80 x 25 text, no colour burst
inline constexpr std::uint8_t kModeColour = 3;       // 80 x 25 colour text
inline constexpr std::uint8_t kModeMono = 7;         // 80 x 25 monochrome text
inline constexpr std::uint8_t kModeGraphics = 0x12;  // 640 x 480, 16 colours

enum class Display { colour, mono };

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

struct Position {
    int row = 0;
    int col = 0;
    bool operator==(const Position&) const = default;
};

// Cursor start and end scan lines; start bit 20h hides the cursor.
struct CursorShape {
    std::uint8_t start = 6;
    std::uint8_t end = 7;
    bool operator==(const CursorShape&) const = default;
};

// A rectangle of the screen, edges included (0-based columns and rows).
struct Window {
    int left = 0, top = 0, right = kColumns - 1, bottom = kRows - 1;
};
inline constexpr Window kFullScreen{};

// The workstation's display and a way for tools and tests to set it.
Display display();
bool set_display(Display d);

// Video mode (INT 10h 00h / 0Fh). A mode the display cannot show is refused
// and the mode stays as it was; a mode set clears the screen and homes the
// cursor with the mode's usual shape.
std::uint8_t video_mode();
bool set_video_mode(std::uint8_t mode);

Position cursor();
void set_cursor(Position p);  // kept inside the screen
CursorShape cursor_shape();
void set_cursor_shape(CursorShape s);

Cell read_cell(Position p);  // a blank cell outside the screen
void write_cell(Position p, Cell c);
// Writes text from p with one attribute, wrapping at the right edge and
// stopping at the end of the screen. The cursor does not move.
void write_string(Position p, std::string_view text, std::uint8_t attr);
// Scrolls w up (or down) by lines, filling with blanks in attr; 0 lines, or
// as many as the window has, clears it.
void scroll_up(const Window& w, int lines, std::uint8_t attr);
void scroll_down(const Window& w, int lines, std::uint8_t attr);
// Clears the whole screen in attr and homes the cursor.
void clear_screen(std::uint8_t attr);

// Teletype output inside w from the cursor: CR, LF, backspace (not
// destructive), bell, tab to the next multiple of 8, wrapping and scrolling
// at the window's bottom row. attr < 0 keeps the attributes already in the
// cells, as the BIOS does; otherwise characters and new lines get attr.
void teletype(std::string_view text, const Window& w = kFullScreen, int attr = -1);

// Console output: teletype on the screen (inside w, in attr as above), shown
// by the terminal mirror, or else written to standard output as it is.
// Console writes of platform/dos end up here.
void console_output(std::string_view text, const Window& w = kFullScreen, int attr = -1);

// Sounds hz for ms (the terminal's bell), the duration kept as a pause.
void beep(unsigned hz, unsigned ms);

// Path of the workstation's screen file, or "" without a workstation.
std::string screen_path();

}  // namespace qb::bios
