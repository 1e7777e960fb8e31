// One routing cycle over 1,000 and 10,000 waiting messages (each to two
// local users and a gateway, one in ten with an attachment), and one 200 MB
// message to two users; each beside a plain copy of the same bytes.
// Run by hand: build/bin/route_bench [--sync] [--no-large]; each cycle
// figure is the median of three runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "router/tests/tree.h"

namespace fs = std::filesystem;
using qb::router::test::MailTree;
using qb::router::test::Outcome;

namespace {

constexpr std::size_t kBody = 2048;
constexpr std::size_t kAttachment = 10240;

void make_tree(MailTree& tree, int messages) {
    tree.add_user("u1");
    tree.add_user("u2");
    tree.add_gateway("gw");
    const std::string body(kBody, 'b');
    const std::string attachment(kAttachment, 'a');
    for (int i = 0; i < messages; ++i) {
        const std::string name = "m" + std::to_string(i);
        std::string head =
            "SMF-70\r\nFrom: s @ wg\r\nTo: u1 @ wg, u2 @ wg, x @ gw\r\nSubject: " + name + "\r\n";
        if (i % 10 == 0) {
            tree.write("parcel/p" + std::to_string(i), attachment);
            head += "Attachment: p" + std::to_string(i) + "\r\n";
        }
        tree.write("snd/" + name, head + "\r\n" + body + "\r\n");
    }
}

// What the router writes, done as plain file copies: every message and
// attachment to each of its three destinations, then the sources removed.
double plain_copy(const MailTree& tree) {
    const auto start = std::chrono::steady_clock::now();
    const fs::path root = tree.root();
    const fs::path boxes[] = {root / "users/u1/qb", root / "users/u2/qb", root / "gates/gw/out"};
    const fs::path parcels[] = {root / "users/u1/iparcel", root / "users/u2/iparcel",
                                root / "gates/gw/oparcel"};
    for (const char* dir : {"snd", "parcel"}) {
        const bool is_parcel = std::string(dir) == "parcel";
        for (const auto& e : fs::directory_iterator(root / dir)) {
            for (int d = 0; d < 3; ++d) {
                fs::copy_file(e.path(), (is_parcel ? parcels[d] : boxes[d]) / e.path().filename());
            }
        }
    }
    for (const char* dir : {"snd", "parcel"}) {
        for (const auto& e : fs::directory_iterator(root / dir)) fs::remove(e.path());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::map<std::string, std::string> env(bool sync) {
    return {{"QB_NOSYNC", sync ? "" : "1"}};
}

// The median of three runs, each on a fresh tree.
void cycle(int messages, bool sync) {
    std::vector<double> router, plain;
    long peak = 0;
    bool all_routed = true;
    for (int run = 0; run < 3; ++run) {
        {
            MailTree copy;
            make_tree(copy, messages);
            plain.push_back(plain_copy(copy));
        }
        MailTree tree;
        make_tree(tree, messages);
        const Outcome r = tree.run({"-1", "-q"}, env(sync));
        router.push_back(r.seconds);
        peak = std::max(peak, r.peak_kb);
        all_routed &= r.exit_code == 0 && tree.files("snd").empty();
    }
    std::sort(router.begin(), router.end());
    std::sort(plain.begin(), plain.end());
    std::printf(
        "%6d messages: router %7.3f s (%6.1f us/message), peak %5ld KB; plain copy %7.3f s "
        "(%6.1f us/message)%s\n",
        messages, router[1], router[1] * 1e6 / messages, peak, plain[1], plain[1] * 1e6 / messages,
        all_routed ? "" : "  ** messages left or failed run");
}

void large(bool sync) {
    MailTree tree;
    tree.add_user("u1");
    tree.add_user("u2");
    {
        std::ofstream out(tree.root() / "snd/big", std::ios::binary);
        out << "From: s @ wg\r\nTo: u1 @ wg, u2 @ wg\r\n\r\n";
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 200; ++i) out << block;
    }
    const auto start = std::chrono::steady_clock::now();
    for (const char* u : {"u1", "u2"})
        fs::copy_file(tree.root() / "snd/big", tree.root() / "users" / u / "plain");
    const double plain =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const char* u : {"u1", "u2"}) fs::remove(tree.root() / "users" / u / "plain");
    const Outcome r = tree.run({"-1", "-q"}, env(sync));
    std::printf("200 MB message to two users: router %.3f s, peak %ld KB; plain copy %.3f s%s\n",
                r.seconds, r.peak_kb, plain,
                tree.files("users/u1/qb").size() == 1 && tree.files("users/u2/qb").size() == 1
                    ? ""
                    : "  ** not delivered");
}

}  // namespace

int main(int argc, char** argv) {
    bool sync = false, with_large = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--sync") sync = true;
        if (a == "--no-large") with_large = false;
    }
    std::printf("flushing %s\n", sync ? "on (fsync before every rename)" : "off (QB_NOSYNC=1)");
    cycle(1000, sync);
    cycle(10000, sync);
    if (with_large) large(sync);
    return 0;
}
