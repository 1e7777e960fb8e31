#include "admin/startup.h"

#include "admin/exit_report.h"
#include "admin/paths.h"
#include "admin/qbaccess.h"
#include "admin/screen.h"
#include "admin/strings.h"

namespace qb::admin {

void admin_startup() {
    screen_setup();
    paths_setup();
    install_access_exit_hook();
    program_name();
    install_exit_report();
    strings().configure(data_directory(), StringTable::Mode::kLoadOnce);
}

}  // namespace qb::admin
