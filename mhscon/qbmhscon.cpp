#include "mhscon/qbmhscon.h"

#include "mhscon/names.h"
#include "mhscon/registration.h"
#include "mhscon/startup.h"
#include "mhscon/verify.h"

namespace qb::mhscon {

int qbmhscon(int argc, char** argv) {
    const Setup setup = start_up(argc, argv);
    NameList list = build_name_list(setup.server_group);
    const VerifySettings settings{setup.mode, setup.host_name, setup.server_group,
                                  setup.book_directory};
    verify_names(list, settings, [&](NameList& names) { register_names(setup, names); });
    return 0;
}

}  // namespace qb::mhscon
