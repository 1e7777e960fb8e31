/*
 * Runs the programs of the gateways that have one, in source order, as pass 0 before routing and
 * pass 1 after it.
 */
#include "router/gateways.h"

#include "mailtree/mailtree.h"
#include "platform/bios/keyboard.h"
#include "platform/dos/file.h"
#include "platform/dos/names.h"
#include "platform/dos/process.h"

namespace qb::router {

void run_gateway_programs(Router& router, int pass) {
    if (router.settings.gateway_mode) return;
    for (const SourceEntry& s : router.sources) {
        if (qb::dos::stop_requested()) return;
        if (s.kind != kGateway || !s.has_program) continue;
        const std::string dir = mailtree::gateway(router.root, s.name).public_dir;
        router.log.raise(kLoadingGateway, {s.name});
        std::string program = qb::dos::join_path(dir, mailtree::kGatewayProgram);
        const std::string out_program = qb::dos::join_path(dir, mailtree::kGatewayOutProgram);
        // Without a separate outgoing program, the same program runs in both passes.
        if (pass == 1 && qb::dos::exists(out_program)) program = out_program;
        const auto run = qb::dos::exec_wait(program, "");
        // A program that cannot be run is reported, and the next gateway still gets its turn.
        if (!run) router.log.raise(kTroubleExecuting, {program, static_cast<int>(run.error())});
        // The key is left unread, so a following pause can still see Esc.
        if (qb::bios::key_waiting()) return;
    }
}

}  // namespace qb::router
