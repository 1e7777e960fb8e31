// Resident programs (DOS terminate and stay resident).
//
// A program that stays resident goes on running in the background of its
// workstation after its process has ended for the one that started it. A
// later run finds it again by its signature and talks to it through a small
// message channel (QBSTATION/tsr/<signature>, a local socket). The resident
// copy ends when removed, when its workstation's residents are ended, or by
// itself once its workstation directory or its channel is gone. Its effect on
// other programs is the key queue (push_keys in keyboard.h).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::bios {

struct ResidentHooks {
    // A message from a later run; what it returns is the reply.
    std::function<std::string(std::string_view message)> on_message;
    // Timer ticks passed since the last call (about 18 a second, scaled).
    std::function<void(std::uint32_t ticks)> on_ticks;
};

// A signature is 1 to 16 letters, digits, "-" or "_".
bool valid_signature(std::string_view signature);

// Leaves a copy of the program resident under signature, running hooks, and
// returns true in the program once the copy answers, so that the program can
// end with its exit code at once. False when there is no workstation, the
// signature is not valid, a copy under it is already resident, or the copy
// could not start. The hooks run only in the resident copy.
bool stay_resident(const std::string& signature, ResidentHooks hooks);

bool resident_present(const std::string& signature);
// Sends message to the resident copy; its reply, or nothing without one.
std::optional<std::string> message_resident(const std::string& signature, std::string_view message);
// Removes the resident copy; false when none answered.
bool remove_resident(const std::string& signature);

// The signatures resident in the workstation.
std::vector<std::string> resident_signatures();
// Ends every resident copy of the workstation (those that do not answer are
// stopped); the number ended.
int end_residents();

}  // namespace qb::bios
