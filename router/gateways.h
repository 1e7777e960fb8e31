// Running the gateways' programs before and after the routing pass.
#pragma once
#include "router/router.h"

namespace qb::router {

// pass 0 runs "indrop.exe"; pass 1 "outdrop.exe" where it exists, else
// "indrop.exe". A key waiting after a program ends the pass.
void run_gateway_programs(Router& router, int pass);

}  // namespace qb::router
