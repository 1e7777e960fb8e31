/*
 * Draws a boxed window over part of the text screen and later puts back what it covered. Opening
 * records the cursor and colour before either is changed, then the cells, and only then draws.
 * Both ways of putting things back rely on that record and do nothing if the window was never
 * opened.
 */
#include "gateway/window.h"

#include "admin/screen.h"

namespace qb::gateway {
namespace {

constexpr std::string_view kTitle = " QUILLBAY GATEWAY ";
// Counted from 1. The title's 18 characters fill columns 54 to 71, leaving six of the box on
// either side.
constexpr int kTitleColumn = 54;

}  // namespace

void GatewayWindow::open() {
    cursor_ = bios::cursor();
    colour_ = admin::text_attribute();
    opened_ = true;
    admin::set_text_attribute(kWindowColour);
    // Through the cursor, one cell at a time, as the video BIOS reads them.
    for (int r = 0; r < kHeight; ++r) {
        for (int c = 0; c < kWidth; ++c) {
            admin::go_to(kWindowLeft + c, kWindowTop + r);
            // Row by row, 30 cells to a row: the first cell of the second row is saved_[30].
            // restore() must use the same index.
            saved_[r * kWidth + c] = bios::read_cell(bios::cursor());
        }
    }
    admin::draw_box(
        {admin::BoxStyle::kDouble, kWindowLeft, kWindowTop, kWindowRight, kWindowBottom},
        kWindowColour);
    // The BIOS position counts from 0 and the window constants from 1, hence the two subtractions.
    bios::write_string({kWindowTop - 1, kTitleColumn - 1}, kTitle, kWindowColour);
    admin::set_text_window({kWindowLeft + 1, kWindowTop + 1, kWindowRight - 1, kWindowBottom - 1});
    admin::clear_text_window();
}

void GatewayWindow::restore() {
    if (!opened_) return;
    admin::set_text_attribute(colour_);
    for (int r = 0; r < kHeight; ++r) {
        for (int c = 0; c < kWidth; ++c) {
            admin::go_to(kWindowLeft + c, kWindowTop + r);
            bios::write_cell(bios::cursor(), saved_[r * kWidth + c]);
        }
    }
    admin::set_text_window({});
    // Last, because writing the cells back moves the cursor.
    bios::set_cursor(cursor_);
}

void GatewayWindow::put_back_cursor_and_colour() const {
    if (!opened_) return;
    admin::set_text_attribute(colour_);
    bios::set_cursor(cursor_);
}

}  // namespace qb::gateway
