// HUBRELAY: the Service Manager's mail router.
#include "router/frame.h"

int main(int argc, char** argv) {
    return qb::router::run_router(argc, argv);
}
