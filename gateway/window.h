// The gateway window: a double box over columns 48 to 77 of rows 3 to 11
// with the driver's title, its inside the text window of the pass. What
// the screen held there is saved when it opens and written back when it
// closes, so the program it was drawn over finds its screen again.
#pragma once
#include <array>
#include <cstdint>

#include "platform/bios/screen.h"

namespace qb::gateway {

inline constexpr int kWindowLeft = 48, kWindowTop = 3, kWindowRight = 77, kWindowBottom = 11;
inline constexpr std::uint8_t kWindowColour = 0x70;  // black on light grey

class GatewayWindow {
  public:
    // Saves cursor, text colour and the cells under the box; draws it and
    // makes its inside the cleared text window.
    void open();
    // Colour back, the saved cells written back, the whole screen the text
    // window again and the cursor where it was.
    void restore();
    // The cursor and colour of the start put back (every end of the program).
    void put_back_cursor_and_colour() const;

  private:
    static constexpr int kWidth = kWindowRight - kWindowLeft + 1;
    static constexpr int kHeight = kWindowBottom - kWindowTop + 1;
    std::array<bios::Cell, kWidth * kHeight> saved_{};
    bios::Position cursor_;
    std::uint8_t colour_ = 0x07;
    bool opened_ = false;
};

}  // namespace qb::gateway
