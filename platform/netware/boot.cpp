// Linked into every program: the network is there from main()'s first line.
#include "platform/netware/drive.h"

namespace {
const bool kInstalled = (qb::netware::install_network(), true);
}
