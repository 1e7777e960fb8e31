// qbq: the mail queue of a mail tree, for its operators.
#include "queue/qbq.h"

int main(int argc, char** argv) {
    return qb::queue::run_qbq(argc, argv);
}
