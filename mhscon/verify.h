// The verification screen: the operator checks and edits the short names
// and services flags of the name list; F10 (or Shift+F10, which registers
// every name again) sorts, runs the duplicate test and, when it is clean,
// hands the list to the registration.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "mhscon/mode.h"
#include "mhscon/names.h"
#include "platform/bios/keyboard.h"

namespace qb::mhscon {

struct VerifySettings {
    Mode mode = Mode::kServiceManager;
    std::string host_name;
    std::string server_group_name;
    std::string book_directory;  // the address book of the duplicate test
};

// Registers the sorted, clean list. After Shift+F10 no entry has a
// previous short name any more.
using RegisterNames = std::function<void(NameList& list)>;

inline constexpr int kListRows = 14;

class VerifyScreen {
  public:
    VerifyScreen(NameList& list, VerifySettings settings, RegisterNames register_names);

    // The box, title, entry count and column headings.
    void draw_frame();
    // The help (or, once, the error line), the list and the cursor.
    void draw();
    // One key of the screen loop.
    void press(bios::Key key);
    // Draws, then reads one key and acts on it.
    void step();
    // Frame, then draw and read keys until a save has registered; then the
    // window is the whole screen again and the screen is cleared.
    void run();

    bool done() const { return done_; }
    int cursor_row() const { return cursor_row_; }          // 1..14
    std::size_t current_entry() const { return current_; }  // 1..entries
    int edit_column() const { return edit_column_; }        // 1..9
    DuplicateKind error_kind() const { return error_; }

  private:
    void draw_help();
    void draw_error();
    void draw_list();
    NameEntry* current();
    void moved();
    void save(bool again);

    NameList& list_;
    VerifySettings settings_;
    RegisterNames register_;
    int cursor_row_ = 1;
    std::size_t current_ = 1;
    int edit_column_ = 1;
    DuplicateKind error_ = DuplicateKind::kNone;
    bool done_ = false;
};

// The verification screen from start to end.
void verify_names(NameList& list, const VerifySettings& settings,
                  const RegisterNames& register_names);

}  // namespace qb::mhscon
