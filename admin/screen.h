// The administration programs' screen: their three attributes (adapted once
// to a monochrome display), the text window and text attribute that their
// output goes through, boxes and dividers, the two beeps, and the output of
// the fatal stop. Columns and rows count from 1, as the programs give them.
#pragma once
#include <cstdint>
#include <string_view>

namespace qb::admin {

enum class Attribute { kNormal, kHighlight, kInverse };

// A colour attribute as a monochrome display shows it.
std::uint8_t mono_attribute(std::uint8_t attr);

// Start-up: a video mode other than 2, 3 or 7 is switched to 3 (80 x 25
// colour text); when the mode is then not 3, the three attributes take
// their monochrome form. The program's console (its writes, the exit
// report and the fatal stop) is this screen from then on.
void screen_setup();
// The attribute byte in use for a (after start-up, in its display's form).
std::uint8_t attribute(Attribute a);

// The program's text attribute: what its writes and cleared lines get.
// Until set, the attribute under the cursor when the program first wrote.
std::uint8_t text_attribute();
void set_text_attribute(std::uint8_t attr);
void select_attribute(Attribute a);

// The text window: writes wrap and scroll inside it.
struct TextWindow {
    int left = 1, top = 1, right = 80, bottom = 25;
    bool operator==(const TextWindow&) const = default;
};
// Sets the window (kept inside the screen) and puts the cursor at its top left.
void set_text_window(TextWindow w);
TextWindow text_window();
// Fills the window with blanks in the text attribute; cursor to its top left.
void clear_text_window();
// Cursor on the screen (column, row), and where it is.
void go_to(int column, int row);
int cursor_column();
int cursor_row();
// Blanks from the cursor to the window's right edge in the text attribute;
// the cursor stays.
void clear_to_line_end();
// Console output in the window and the text attribute; plain standard
// output as well when that is not a terminal.
void write_text(std::string_view text);

// The normal cursor: scan lines 12 and 13 in video mode 7, else 6 and 7.
void normal_cursor();

// Boxes and dividers in code page 437 lines; single ones in the highlight
// attribute, double ones in the normal attribute.
enum class BoxStyle { kSingle = 1, kDouble = 2 };
struct Box {
    BoxStyle style = BoxStyle::kSingle;
    int left = 1, top = 1, right = 80, bottom = 25;
};
void draw_box(const Box& box);
// The same lines in attribute attr.
void draw_box(const Box& box, std::uint8_t attr);
// Left tee, horizontals, right tee on one row.
void draw_divider(int row, int left, int right, BoxStyle style);

// Tones: hz 0 is a silence. The speaker by default; tests listen instead.
using ToneSink = void (*)(unsigned hz, unsigned ms);
void set_tone_sink(ToneSink sink);  // nullptr: the speaker again

// 800 Hz for 30 ms.
void short_beep();
// 500 Hz for 100 ms and 100 ms of silence; with a fatal pause above 500 ms
// two more tones follow, the last one long.
void error_beep(unsigned fatal_pause_ms);

// The fatal stop up to the end of the program: "***** " and the text (no
// such line for an empty text), the error beep, then either "--Press any
// key to continue--" and one key after the waiting ones are dropped, or the
// fatal pause. The caller ends the program with exit code 1.
void fatal_stop_output(std::string_view text, bool keyed, unsigned fatal_pause_ms);

}  // namespace qb::admin
