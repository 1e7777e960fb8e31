#include "twait/twait.h"

#include <memory>

#include "platform/bios/keyboard.h"
#include "platform/bios/resident.h"
#include "platform/bios/screen.h"
#include "platform/dos/console.h"

namespace qb::twait {
namespace {

// Character code and scan code 0, as the keys were typed by the program.
const std::u16string kKeys = u"DOWN\r\r";

void show_box() {
    const bool colour = bios::display() == bios::Display::colour;
    const std::uint8_t frame = colour ? 0x1E : 0x07;
    const std::uint8_t text = colour ? 0x1F : 0x0F;
    constexpr int kLeft = 20, kTop = 7, kWidth = 40;
    const std::string_view lines[] = {"TWAIT  1.00",
                                      "",
                                      "Types DOWN and two Enters each time",
                                      "the delay runs out.",
                                      "",
                                      "Delay time /Tnnn",
                                      "Enable     /E",
                                      "Disable    /D",
                                      "Restart    /R",
                                      "Unload     /U"};
    auto row = [&](int r, char left, char fill, char right) {
        bios::write_cell({r, kLeft}, {static_cast<std::uint8_t>(left), frame});
        for (int c = 1; c < kWidth - 1; ++c)
            bios::write_cell({r, kLeft + c}, {static_cast<std::uint8_t>(fill), frame});
        bios::write_cell({r, kLeft + kWidth - 1}, {static_cast<std::uint8_t>(right), frame});
    };
    row(kTop, '\xDA', '\xC4', '\xBF');
    int r = kTop + 1;
    for (std::string_view line : lines) {
        if (line.empty()) {
            row(r++, '\xC3', '\xC4', '\xB4');
            continue;
        }
        row(r, '\xB3', ' ', '\xB3');
        for (int c = 1; c < kWidth - 1; ++c) bios::write_cell({r, kLeft + c}, {' ', text});
        bios::write_string({r, kLeft + 2}, line, text);
        ++r;
    }
    row(r, '\xC0', '\xC4', '\xD9');
    bios::set_cursor({bios::kRows - 2, 0});
}

std::string command_tail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) (tail += ' ') += argv[i];
    return tail;
}

}  // namespace

Switches parse_switches(std::string_view tail) {
    Switches s;
    for (std::size_t i = 0; i + 1 < tail.size(); ++i) {
        if (tail[i] != '/') continue;
        const char letter = static_cast<char>(tail[++i] & ~0x20);
        switch (letter) {
            case 'T': {
                std::uint32_t n = 0;
                std::size_t k = i + 1;
                for (; k < tail.size() && tail[k] >= '0' && tail[k] <= '9'; ++k)
                    n = n * 10 + static_cast<std::uint32_t>(tail[k] - '0');
                if (k == i + 1)
                    s.bad_delay = true;
                else
                    s.delay = n;
                i = k - 1;
                break;
            }
            case 'E':
                s.enable = true;
                break;
            case 'D':
                s.disable = true;
                break;
            case 'R':
                s.restart = true;
                break;
            case 'U':
                s.unload = s.any = true;
                return s;
            default:
                continue;
        }
        s.any = true;
    }
    return s;
}

bool Countdown::tick(std::uint32_t ticks) {
    if (left_ == 0) return false;
    if (ticks < left_) {
        left_ -= ticks;
        return false;
    }
    left_ = enabled_ ? count_ : 0;
    return enabled_;
}

void Countdown::change(const Switches& s) {
    if (s.disable) enabled_ = false;
    if (s.enable || s.restart) enabled_ = true;
    if (s.delay) count_ = *s.delay * kTicksPerSecond;
    left_ = enabled_ ? count_ : 0;
}

std::string encode(const Switches& s) {
    std::string m;
    if (s.enable) m += 'E';
    if (s.disable) m += 'D';
    if (s.restart) m += 'R';
    if (s.delay) m += 'T' + std::to_string(*s.delay);
    return m;
}

Switches decode(std::string_view message) {
    Switches s;
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] == 'E') s.enable = true;
        if (message[i] == 'D') s.disable = true;
        if (message[i] == 'R') s.restart = true;
        if (message[i] == 'T')
            s.delay = static_cast<std::uint32_t>(std::stoul(std::string(message.substr(i + 1))));
    }
    return s;
}

int twait(int argc, char** argv) {
    const Switches s = parse_switches(command_tail(argc, argv));
    if (s.bad_delay) dos::console_write("Invalid time delay specified.\r\n");
    const std::string signature(kSignature);
    if (bios::resident_present(signature)) {
        if (s.unload) {
            dos::console_write(bios::remove_resident(signature)
                                   ? "TWAIT has been removed from memory.\r\n"
                                   : "TWAIT could not be removed from memory.\r\n");
        } else if (!s.any) {
            dos::console_write("Error - TWAIT already present.\r\nEnter TWAIT /U to Unload.\r\n");
        } else {
            bios::message_resident(signature, encode(s));
        }
        return kExitEnded;
    }
    auto countdown = std::make_shared<Countdown>(s.delay.value_or(kDefaultDelay));
    countdown->set_enabled(!s.disable || s.enable || s.restart);
    show_box();
    bios::ResidentHooks hooks;
    hooks.on_ticks = [countdown](std::uint32_t ticks) {
        if (countdown->tick(ticks)) bios::push_keys(kKeys);
    };
    hooks.on_message = [countdown](std::string_view m) -> std::string {
        countdown->change(decode(m));
        return "ok";
    };
    return bios::stay_resident(signature, hooks) ? kExitResident : kExitEnded;
}

}  // namespace qb::twait
