#include "admin/screen.h"

#include <algorithm>
#include <array>
#include <string>

#include "admin/program.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/screen.h"
#include "platform/bios/timer.h"

namespace qb::admin {
namespace {

constexpr std::array<std::uint8_t, 3> kColour = {0x17, 0x1F, 0x70};

// horizontal, vertical, top-left, top-right, bottom-left, bottom-right,
// left tee, right tee
constexpr std::uint8_t kLines[2][8] = {
    {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9, 0xC3, 0xB4},
    {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC, 0xCC, 0xB9},
};
enum { kH, kV, kTopLeft, kTopRight, kBottomLeft, kBottomRight, kLeftTee, kRightTee };

struct State {
    std::array<std::uint8_t, 3> attrs = kColour;
    int text_attr = -1;  // not chosen yet
    TextWindow window;
    ToneSink tones = nullptr;
};

State& state() {
    static State s;
    return s;
}

bios::Window bios_window(const TextWindow& w) {
    return {w.left - 1, w.top - 1, w.right - 1, w.bottom - 1};
}

const std::uint8_t* lines_of(BoxStyle style) {
    return kLines[style == BoxStyle::kSingle ? 0 : 1];
}

std::uint8_t line_attr(BoxStyle style) {
    return attribute(style == BoxStyle::kSingle ? Attribute::kHighlight : Attribute::kNormal);
}

void put(int column, int row, std::uint8_t ch, std::uint8_t attr) {
    bios::write_cell({row - 1, column - 1}, {ch, attr});
}

void tone(unsigned hz, unsigned ms) {
    if (ToneSink sink = state().tones) {
        sink(hz, ms);
    } else if (hz == 0) {
        bios::sleep_milliseconds(ms);
    } else {
        bios::beep(hz, ms);
    }
}

// The administration programs' console on this screen.
class ScreenConsole final : public Console {
  public:
    void write(std::string_view text) override { write_text(text); }
    void prepare_report() override {
        normal_cursor();
        set_text_window({});
        go_to(bios::kColumns, bios::kRows);
        set_text_attribute(0x07);
    }
    [[noreturn]] void fatal_stop(std::string_view text, bool keyed) override {
        fatal_stop_output(text, keyed, fatal_pause());
        halt(1);
    }
};

}  // namespace

std::uint8_t mono_attribute(std::uint8_t attr) {
    if ((attr & 0x60) != 0 && (attr & 0x0F) != 0x0E) return (attr & 0x80) | 0x70;
    return (attr & 0x88) | 0x07;
}

void screen_setup() {
    std::uint8_t mode = bios::video_mode();
    if (mode != bios::kModeGrey && mode != bios::kModeColour && mode != bios::kModeMono) {
        bios::set_video_mode(bios::kModeColour);
        mode = bios::video_mode();
    }
    State& s = state();
    s.attrs = kColour;
    if (mode != bios::kModeColour)
        for (auto& a : s.attrs) a = mono_attribute(a);
    static ScreenConsole console;
    set_console(&console);
}

std::uint8_t attribute(Attribute a) {
    return state().attrs[static_cast<std::size_t>(a)];
}

std::uint8_t text_attribute() {
    State& s = state();
    if (s.text_attr < 0) s.text_attr = bios::read_cell(bios::cursor()).attr;
    return static_cast<std::uint8_t>(s.text_attr);
}

void set_text_attribute(std::uint8_t attr) {
    state().text_attr = attr;
}

void select_attribute(Attribute a) {
    set_text_attribute(attribute(a));
}

void set_text_window(TextWindow w) {
    w.left = std::clamp(w.left, 1, bios::kColumns);
    w.right = std::clamp(w.right, w.left, bios::kColumns);
    w.top = std::clamp(w.top, 1, bios::kRows);
    w.bottom = std::clamp(w.bottom, w.top, bios::kRows);
    state().window = w;
    go_to(w.left, w.top);
}

TextWindow text_window() {
    return state().window;
}

void clear_text_window() {
    const TextWindow& w = state().window;
    bios::scroll_up(bios_window(w), 0, text_attribute());
    go_to(w.left, w.top);
}

void go_to(int column, int row) {
    bios::set_cursor({row - 1, column - 1});
}

int cursor_column() {
    return bios::cursor().col + 1;
}

int cursor_row() {
    return bios::cursor().row + 1;
}

void clear_to_line_end() {
    const bios::Window w = bios_window(state().window);
    const bios::Position at = bios::cursor();
    for (int col = at.col; col <= w.right; ++col)
        bios::write_cell({at.row, col}, {' ', text_attribute()});
}

void write_text(std::string_view text) {
    bios::console_output(text, bios_window(state().window), text_attribute());
}

void normal_cursor() {
    bool mono = bios::video_mode() == bios::kModeMono;
    bios::set_cursor_shape(mono ? bios::CursorShape{12, 13} : bios::CursorShape{6, 7});
}

void draw_box(const Box& box) {
    draw_box(box, line_attr(box.style));
}

void draw_box(const Box& box, std::uint8_t attr) {
    const std::uint8_t* l = lines_of(box.style);
    put(box.left, box.top, l[kTopLeft], attr);
    put(box.right, box.top, l[kTopRight], attr);
    put(box.left, box.bottom, l[kBottomLeft], attr);
    put(box.right, box.bottom, l[kBottomRight], attr);
    for (int c = box.left + 1; c < box.right; ++c) {
        put(c, box.top, l[kH], attr);
        put(c, box.bottom, l[kH], attr);
    }
    for (int r = box.top + 1; r < box.bottom; ++r) {
        put(box.left, r, l[kV], attr);
        put(box.right, r, l[kV], attr);
    }
}

void draw_divider(int row, int left, int right, BoxStyle style) {
    const std::uint8_t* l = lines_of(style);
    const std::uint8_t attr = line_attr(style);
    put(left, row, l[kLeftTee], attr);
    for (int c = left + 1; c < right; ++c) put(c, row, l[kH], attr);
    put(right, row, l[kRightTee], attr);
}

void set_tone_sink(ToneSink sink) {
    state().tones = sink;
}

void short_beep() {
    tone(800, 30);
}

void error_beep(unsigned fatal_pause_ms) {
    tone(500, 100);
    tone(0, 100);
    if (fatal_pause_ms <= 500) return;
    tone(500, 100);
    tone(0, 100);
    tone(500, 750);
}

void fatal_stop_output(std::string_view text, bool keyed, unsigned fatal_pause_ms) {
    if (!text.empty()) write_text("***** " + std::string(text) + "\r\n");
    error_beep(fatal_pause_ms);
    if (keyed) {
        write_text("--Press any key to continue--");
        bios::discard_keys();
        bios::read_key();
        write_text("\r\n");
    } else {
        bios::sleep_milliseconds(fatal_pause_ms);
    }
}

}  // namespace qb::admin
