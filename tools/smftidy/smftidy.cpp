#include "tools/smftidy/smftidy.h"

#include <algorithm>
#include <cstring>

#include "mailtree/mailtree.h"
#include "platform/dos/env.h"
#include "platform/dos/file.h"
#include "platform/dos/find.h"
#include "platform/dos/names.h"

namespace qb::smftidy {

std::size_t HeaderRule::feed(const char* in, std::size_t n, char* out) {
    std::size_t kept = 0;
    std::size_t i = 0;
    for (; i < n && lfs_ < 2; ++i) {
        const char c = in[i];
        if (c == '\r') continue;
        lfs_ = c == '\n' ? lfs_ + 1 : 0;
        out[kept++] = c;
    }
    if (i < n) {
        std::memcpy(out + kept, in + i, n - i);
        kept += n - i;
    }
    return kept;
}

std::string outbox(const std::optional<std::string>& mv) {
    return mailtree::gateway(mailtree::root_under(mv.value_or("")), mailtree::kFaxGate).out + '\\';
}

dos::Error tidy_message(std::string_view dir, std::string_view name) {
    const std::string path = dos::join_path(dir, name);
    const std::string temp = dos::join_path(dir, kTemp);
    auto in = dos::open(path, dos::kReadWrite);
    if (!in) return in.error();
    auto size = in->length();
    if (!size) return size.error();
    auto out = dos::create_temporary(temp);
    if (!out) return out.error();
    HeaderRule rule;
    char block[kBlock];
    char kept[kBlock];
    std::uint64_t done = 0;
    std::uint64_t written = 0;
    dos::Error e = dos::kOk;
    while (done < *size && e == dos::kOk) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, *size - done));
        e = in->read_exact(block, n);
        if (e != dos::kOk) break;
        const std::size_t k = rule.feed(block, n, kept);
        e = out->write_exact(kept, k);
        done += n;
        written += k;
    }
    if (e == dos::kOk && written != done) {
        // The copy keeps the message's date, which the gateway may order by.
        auto time = in->time();
        e = time ? out->set_time(*time) : time.error();
        in->close();
        if (e == dos::kOk) e = dos::replace_file(*out, temp, path);
        if (e == dos::kOk) return e;
    }
    in->close();
    // Failed, or nothing to drop: the message stays as it was.
    out->close();
    const dos::Error removed = dos::exists(temp) ? dos::remove(temp) : dos::kOk;
    return e != dos::kOk ? e : removed;
}

int smftidy() {
    const std::string dir = outbox(dos::get_env("MV"));
    // A copy left by a run that was cut short is never the only one: its
    // message is still there, whole, and is tidied again below.
    if (dos::exists(dos::join_path(dir, kTemp))) {
        if (const dos::Error e = dos::remove(dos::join_path(dir, kTemp)); e != dos::kOk) return e;
    }
    dos::Search search;
    dos::Error e = search.first(dir + "*.", 0);
    for (; e == dos::kOk; e = search.next()) {
        if (const dos::Error t = tidy_message(dir, search.entry().name); t != dos::kOk) return t;
    }
    return e == dos::kNoMoreFiles ? kExitDone : e;
}

}  // namespace qb::smftidy
