// TWAIT: stays resident in the workstation and, each time its delay has run
// out, types DOWN and two Enters into the key queue for the program that
// waits on the keyboard. Run again, it changes or removes its resident copy.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb::twait {

// Exit codes.
inline constexpr int kExitResident = 0;  // this run stays resident
inline constexpr int kExitEnded = 1;     // removed, changed, already present, or could not stay

inline constexpr std::string_view kSignature = "TWAIT";
inline constexpr std::uint32_t kDefaultDelay = 90;  // seconds
inline constexpr std::uint32_t kTicksPerSecond = 18;

struct Switches {
    std::optional<std::uint32_t> delay;  // /Tnnn
    bool bad_delay = false;              // /T without a digit after it
    bool enable = false, disable = false, restart = false, unload = false;
    bool any = false;  // a switch letter TWAIT knows was given
};

// "/" and a letter, either case, anywhere in the tail; everything else is
// skipped. /U ends the parse.
Switches parse_switches(std::string_view tail);

// The resident copy: its countdown in timer ticks and what an expiry types.
class Countdown {
  public:
    explicit Countdown(std::uint32_t delay) : count_(delay * kTicksPerSecond), left_(count_) {}
    // The ticks passed; true when the keys are to be typed now.
    bool tick(std::uint32_t ticks);
    // A later run's switches: the settings changed, then a fresh countdown.
    void change(const Switches& s);
    bool enabled() const { return enabled_; }
    std::uint32_t count() const { return count_; }
    std::uint32_t left() const { return left_; }
    void set_enabled(bool on) { enabled_ = on; }

  private:
    bool enabled_ = true;
    std::uint32_t count_;
    std::uint32_t left_;  // 0: not armed
};

// The switches as a message to the resident copy, and back.
std::string encode(const Switches& s);
Switches decode(std::string_view message);

int twait(int argc, char** argv);

}  // namespace qb::twait
