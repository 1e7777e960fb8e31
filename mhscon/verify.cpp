/*
 * Runs a full-screen editing loop over the name list: each step draws the help or error area and
 * the list, then reads one key and changes the state. That state is the entry number current_
 * (from 1), the list line cursor_row_ it stands on and the typing position edit_column_; the keys
 * keep cursor_row_ no greater than current_. A save sorts the list in place, then tests it for
 * empty and duplicate names. A refusal puts the cursor on the entry at fault, and only a pass
 * calls the registration and ends the loop.
 */
#include "mhscon/verify.h"

#include <algorithm>
#include <utility>

#include "admin/program.h"
#include "admin/screen.h"
#include "platform/bios/screen.h"

namespace qb::mhscon {
namespace {

using admin::Attribute;

constexpr int kListTop = 6;  // screen row of list line 1
constexpr int kFirstColumn = 5, kLastColumn = 20, kShortColumn = 42, kFlagColumn = 62;
constexpr admin::TextWindow kHelpArea{2, 21, 79, 23};
// Covers the same three rows as the help area but one column less on either side, so draw_help()
// wipes out an old error line completely.
constexpr admin::TextWindow kErrorArea{3, 21, 78, 23};
// Rows 6 to 19, exactly between the dividers that draw_frame() puts on rows 5 and 20; a change to
// kListRows must move the lower divider and the help area too.
constexpr admin::TextWindow kListArea{2, kListTop, 79, kListTop + kListRows - 1};

struct ModeTexts {
    std::string_view title;
    int title_column;
    // An empty space_more means that the third help row is not drawn.
    std::string_view headings, help, space, space_more;
};

const ModeTexts& texts(Mode mode) {
    static const ModeTexts service_manager{
        " Quillbay Service Manager Configuration ",
        4,
        "First Name     Last Name            Short Name       Services Allowed",
        " Verify Short Names, edit as necessary",
        "  Enable/disable Services",
        ""};
    static const ModeTexts mhs{" Quillbay MHS Configuration ",
                               25,
                               "First Name     Last Name           MHS Short Name       MHS Access",
                               " Verify MHS names, edit as necessary",
                               "  Enable/disable MHS Access",
                               " (ability to send MHS notes)"};
    return mode == Mode::kMhs ? mhs : service_manager;
}

std::string_view error_text(DuplicateKind kind) {
    return kind == DuplicateKind::kSameShortName
               ? "  ERROR: Duplicate MHS Names Found, Please Resolve Conflict  "
               : "  ERROR: MHS Name Duplicated on another Server, Please Modify  ";
}

// Text at a screen column and row; the cursor stays where it is.
void put(int column, int row, std::string_view text, Attribute a) {
    // Rows and columns count from 1 here but from 0 in the BIOS call, hence the subtraction.
    bios::write_string({row - 1, column - 1}, text, admin::attribute(a));
}

// The text window stays set to the area afterwards; run() sets it back at the end.
void clear_area(const admin::TextWindow& area, Attribute a) {
    admin::set_text_window(area);
    admin::select_attribute(a);
    admin::clear_text_window();
}

// A place in a window, counted from its top left corner as 1, 1.
void put_in(const admin::TextWindow& area, int column, int row, std::string_view text,
            Attribute a) {
    // Column 20, row 1 of the help area is screen column 2 + 20 - 1 = 21, row 21.
    put(area.left + column - 1, area.top + row - 1, text, a);
}

// These are the keys that leave the current entry, which press() refuses while its short name is
// empty.
bool is_movement(bios::Key key) {
    switch (key) {
        case bios::kKeyHome:
        case bios::kKeyEnd:
        case bios::kKeyUp:
        case bios::kKeyDown:
        case bios::kKeyPgUp:
        case bios::kKeyPgDn:
            return true;
        default:
            return false;
    }
}

}  // namespace

VerifyScreen::VerifyScreen(NameList& list, VerifySettings settings, RegisterNames register_names)
    : list_(list), settings_(std::move(settings)), register_(std::move(register_names)) {
    // Puts the typing position behind the first entry's short name, or at column 1 when the list
    // is empty.
    moved();
}

void VerifyScreen::draw_frame() {
    const ModeTexts& t = texts(settings_.mode);
    clear_area({}, Attribute::kNormal);
    admin::draw_box({admin::BoxStyle::kSingle, 1, 1, 80, 24});
    admin::draw_divider(5, 1, 80, admin::BoxStyle::kSingle);
    admin::draw_divider(20, 1, 80, admin::BoxStyle::kSingle);
    put(t.title_column, 2, t.title, Attribute::kNormal);
    put(63, 2, std::to_string(list_.size()) + " Users/Groups", Attribute::kNormal);
    put(5, 4, t.headings, Attribute::kNormal);
}

void VerifyScreen::draw_help() {
    const ModeTexts& t = texts(settings_.mode);
    clear_area(kHelpArea, Attribute::kNormal);
    put_in(kHelpArea, 20, 1, t.help, Attribute::kNormal);
    put_in(kHelpArea, 3, 2, " Spacebar ", Attribute::kInverse);
    put_in(kHelpArea, 13, 2, t.space, Attribute::kNormal);
    if (!t.space_more.empty()) put_in(kHelpArea, 13, 3, t.space_more, Attribute::kNormal);
    put_in(kHelpArea, 45, 2, " F10 ", Attribute::kInverse);
    put_in(kHelpArea, 50, 2, "  SAVE and Continue ", Attribute::kNormal);
}

void VerifyScreen::draw_error() {
    clear_area(kErrorArea, Attribute::kInverse);
    put_in(kErrorArea, 8, 2, error_text(error_), Attribute::kHighlight);
}

void VerifyScreen::draw_list() {
    clear_area(kListArea, Attribute::kNormal);
    for (int k = 1; k <= kListRows; ++k) {
        const long index = static_cast<long>(current_) - cursor_row_ + k;  // from 1
        if (index < 1 || index > static_cast<long>(list_.size())) continue;
        const NameEntry& e = list_[static_cast<std::size_t>(index - 1)];
        const int row = kListTop + k - 1;
        put(kFirstColumn, row, std::string_view(e.first_name).substr(0, 14), Attribute::kNormal);
        put(kLastColumn, row, std::string_view(e.last_name).substr(0, 20), Attribute::kNormal);
        put(kShortColumn, row, e.short_name, Attribute::kHighlight);
        // An entry with object ID 0 shows no flag, and the space bar does not change it either.
        if (e.object_id != 0) put(kFlagColumn, row, e.services ? "Yes" : "No", Attribute::kNormal);
    }
    // Comes last so that the cursor ends up at the typing position of the current short name.
    admin::go_to(kShortColumn + edit_column_ - 1, kListTop + cursor_row_ - 1);
}

void VerifyScreen::draw() {
    if (error_ != DuplicateKind::kNone) {
        draw_error();
        error_ = DuplicateKind::kNone;  // shown once
    } else {
        draw_help();
    }
    draw_list();
}

NameEntry* VerifyScreen::current() {
    // Null only for an empty list, as the keys otherwise keep current_ within 1 to the list size.
    return current_ >= 1 && current_ <= list_.size() ? &list_[current_ - 1] : nullptr;
}

void VerifyScreen::moved() {
    NameEntry* e = current();
    // Typing goes on at the end of the name: a short name of 5 characters gives column 6.
    edit_column_ = e != nullptr ? static_cast<int>(e->short_name.size()) + 1 : 1;
}

void VerifyScreen::press(bios::Key key) {
    NameEntry* e = current();
    const bool saving = key == bios::kKeyF10 || key == bios::kKeyShiftF10;
    // Looks at the current entry only; save() tests the others, which may have been empty from the
    // start.
    if ((saving || is_movement(key)) && e != nullptr && e->short_name.empty()) {
        admin::error_beep(admin::fatal_pause());
        return;
    }
    if (saving) {
        save(key == bios::kKeyShiftF10);
        return;
    }
    // With an empty list only the two save keys have an effect, and they register an empty list.
    if (e == nullptr) return;
    const std::size_t last = list_.size();
    switch (key) {
        case bios::kKeyHome:
            current_ = 1;
            cursor_row_ = 1;
            break;
        case bios::kKeyEnd:
            current_ = last;
            cursor_row_ = static_cast<int>(std::min<std::size_t>(kListRows, last));
            break;
        case bios::kKeyDown:
            if (current_ < last) {
                ++current_;
                cursor_row_ = std::min(cursor_row_ + 1, kListRows);
            }
            break;
        case bios::kKeyUp:
            if (current_ > 1) {
                --current_;
                cursor_row_ = std::max(cursor_row_ - 1, 1);
            }
            break;
        case bios::kKeyPgUp:
            // The comparison comes first because current_ is unsigned: entry 20 goes to 6, but
            // entry 10 goes to 1 instead of wrapping around.
            current_ = current_ > kListRows ? current_ - kListRows : 1;
            if (static_cast<std::size_t>(cursor_row_) > current_) cursor_row_ = 1;
            break;
        case bios::kKeyPgDn:
            current_ += kListRows;
            if (current_ > last) {
                current_ = last;
                cursor_row_ = static_cast<int>(std::min<std::size_t>(kListRows, last));
            }
            break;
        default: {
            const char c = static_cast<char>(bios::key_ascii(key));
            if (c == ' ') {
                if (e->object_id != 0) e->services = !e->services;
            } else if (c == '\b') {
                if (!e->short_name.empty()) e->short_name.pop_back();
                // On an empty name nothing is removed and the column stays at 1.
                edit_column_ = std::max(edit_column_ - 1, 1);
            } else if (is_short_name_char(c) || (c >= 'a' && c <= 'z')) {
                if (edit_column_ <= static_cast<int>(kShortNameRoom)) {
                    // Letters are stored in upper case, so a typed "a" becomes "A".
                    e->short_name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
                    ++edit_column_;
                } else {
                    admin::short_beep();
                }
            }
            // Skips moved(), since the typing branches have already kept edit_column_ in step with
            // the name.
            return;
        }
    }
    moved();
}

void VerifyScreen::save(bool again) {
    // Sorting comes before both tests, so even a refused save leaves the list reordered; each
    // refusal therefore has to set current_ anew.
    sort_by_short_name(list_);
    // An empty short name would register as no name at all: the cursor goes
    // to it (sorted, it is the first) and the save is refused.
    auto empty = std::find_if(list_.begin(), list_.end(),
                              [](const NameEntry& e) { return e.short_name.empty(); });
    if (empty != list_.end()) {
        admin::error_beep(admin::fatal_pause());
        current_ = static_cast<std::size_t>(empty - list_.begin()) + 1;
        cursor_row_ = 1;
        moved();
        return;
    }
    Duplicate d = find_duplicate(list_, settings_.book_directory, settings_.host_name,
                                 settings_.server_group_name);
    if (d.kind != DuplicateKind::kNone) {
        admin::error_beep(admin::fatal_pause());
        // The duplicate's index counts from 0 and current_ from 1, so index 4 becomes entry 5.
        current_ = d.entry + 1;
        cursor_row_ = 1;
        // Kept for the next draw(), which shows it in place of the help and then resets it.
        error_ = d.kind;
        moved();
        return;
    }
    // Done only after both tests have passed, so a refused Shift+F10 keeps the previous short
    // names.
    if (again)
        for (auto& e : list_) e.previous_short_name.reset();
    register_(list_);
    done_ = true;
}

void VerifyScreen::step() {
    draw();
    press(bios::read_key());
}

void VerifyScreen::run() {
    // Drawn once; the steps repaint only the areas inside the frame.
    draw_frame();
    while (!done_) step();
    admin::set_text_window({});
    admin::clear_text_window();
}

void verify_names(NameList& list, const VerifySettings& settings,
                  const RegisterNames& register_names) {
    // The screen works on the caller's list by reference, so the edits and the new order remain
    // there afterwards.
    VerifyScreen(list, settings, register_names).run();
}

}  // namespace qb::mhscon
