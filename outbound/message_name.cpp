/*
 * Draws eight letters from one generator, seeded on the first call and shared by later ones.
 */
#include "outbound/message_name.h"

#include <random>

namespace qb::outbound {

std::string draw_message_name() {
    static std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<int> letter(0, 25);
    std::string name;
    for (int i = 0; i < 8; ++i) name += static_cast<char>('A' + letter(generator));
    return name;
}

}  // namespace qb::outbound
