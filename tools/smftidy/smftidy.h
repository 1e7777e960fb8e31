// SMFTIDY: takes every carriage return out of the header part of the
// messages waiting in the fax gateway's outbound directory, so that header
// lines end in a bare LF; the body is left as it is.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/error.h"

namespace qb::smftidy {

// Exit codes: 0 when every message was handled, otherwise the DOS error
// that stopped the run (messages not yet reached are left as they are).
inline constexpr int kExitDone = 0;

inline constexpr std::size_t kBlock = 4096;
// The tidied copy of one message while it is written; its extension keeps
// it out of the "*." search, here and in the fax gateway.
inline constexpr std::string_view kTemp = "SMFTIDY.TMP";

// The header rule, fed a block at a time: up to and including the second
// LF of a run of LFs broken only by CRs, every CR is dropped; after it
// every byte is kept.
class HeaderRule {
  public:
    // Copies the kept bytes of in[0, n) to out (room for n); the count kept.
    std::size_t feed(const char* in, std::size_t n, char* out);
    bool header_done() const { return lfs_ >= 2; }

  private:
    int lfs_ = 0;
};

// The outbound directory of the fax gateway for a value of MV (unset: the
// root of the current drive), with a trailing separator.
std::string outbox(const std::optional<std::string>& mv);

// Tidies one message: the copy is written under kTemp in dir and put in
// place of the message in one step, so the message is always whole, old or
// new. A message that keeps every byte is not rewritten.
dos::Error tidy_message(std::string_view dir, std::string_view name);

int smftidy();

}  // namespace qb::smftidy
