// BIOS keyboard service (INT 16h functions 00h and 01h).
//
// Keys come from the workstation's key queue first (QBSTATION/keys.q, where
// the resident timer types and tests inject), then from the terminal when
// standard input is one (raw and non-blocking while in use, restored at
// exit), else from standard input as plain bytes. A key that no program
// reads stays waiting.
#pragma once
#include <cstdint>
#include <string>

namespace qb::bios {

// BIOS key code: scan code in the high byte, ASCII in the low byte.
using Key = std::uint16_t;

inline constexpr Key kKeyEsc = 0x011B;
inline constexpr Key kKeyEnter = 0x1C0D;
inline constexpr Key kKeyBackspace = 0x0E08;
inline constexpr Key kKeyTab = 0x0F09;
inline constexpr Key kKeyF10 = 0x4400;
inline constexpr Key kKeyShiftF10 = 0x5D00;
inline constexpr Key kKeyUp = 0x4800;
inline constexpr Key kKeyDown = 0x5000;
inline constexpr Key kKeyLeft = 0x4B00;
inline constexpr Key kKeyRight = 0x4D00;
inline constexpr Key kKeyHome = 0x4700;
inline constexpr Key kKeyEnd = 0x4F00;
inline constexpr Key kKeyPgUp = 0x4900;
inline constexpr Key kKeyPgDn = 0x5100;
inline constexpr Key kKeyDelete = 0x5300;
inline constexpr Key kKeyInsert = 0x5200;

inline std::uint8_t key_ascii(Key k) {
    return static_cast<std::uint8_t>(k & 0xFF);
}

// INT 16h 01h: is a key waiting (not consumed).
bool key_waiting();
// INT 16h 00h: waits for a key and consumes it.
Key read_key();
// A key typed into a line: as read_key, but Esc at once when standard input
// has ended and nothing is in the queue, so a prompt run without input ends.
Key read_line_key();

// No line can be typed any more: the key queue is empty and standard input
// has ended, so a prompt asking again would wait for ever.
bool line_input_ended();

// DOS 0Ch: discards the keys waiting in the key queue and the terminal.
void discard_keys();

// DOS buffered line input (0Ah): up to max_chars characters, Enter ends,
// Backspace takes back the last character, Esc starts the line afresh, a
// character beyond the limit beeps. With echo the line is shown on the
// console as it is typed and Enter returns the cursor to its start; the
// no-echo form (for passwords) shows nothing. Ends early when no key can
// ever arrive.
enum class Echo { on, off };
std::string read_line(std::size_t max_chars, Echo echo = Echo::on);

// The BIOS code of a plain character typed on the keyboard.
Key key_of_char(unsigned char c);

// Appends keys to the workstation's key queue (used by the resident timer and
// tests). Returns false when there is no workstation or the queue cannot be written.
bool push_keys(const std::u16string& keys);
bool push_key(Key k);

// Path of the workstation's key queue file, or "" without a workstation.
std::string key_queue_path();

}  // namespace qb::bios
