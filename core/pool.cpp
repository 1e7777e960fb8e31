/*
 * Serves memory from a fixed buffer by raising one level, with the single capacity check in
 * allocate_for_overwrite, and frees it by lowering that level to a mark.
 */
#include "core/pool.h"

#include <cstring>

#include "core/errors.h"

namespace qb::core {

void* Pool::allocate(std::size_t n) {
    void* p = allocate_for_overwrite(n);
    std::memset(p, 0, n);
    return p;
}

void* Pool::allocate_for_overwrite(std::size_t n) {
    if (n > free_bytes()) raise_run_time(kErrPoolExhausted);
    void* p = bytes_ + used_;
    used_ += n;
    return p;
}

char* Pool::copy_text(std::string_view text) {
    char* p = static_cast<char*>(allocate_for_overwrite(text.size() + 1));
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    return p;
}

void Pool::release(std::size_t mark) {
    if (mark < used_) used_ = mark;
}

void Pool::align_to(std::size_t alignment) {
    // Level 13 with alignment 8 gives a pad of 3; the outer modulo turns 8 into 0 when the level
    // is aligned already.
    std::size_t pad = (alignment - used_ % alignment) % alignment;
    allocate_for_overwrite(pad);
}

Pool& work_pool() {
    static Pool pool;
    return pool;
}

}  // namespace qb::core
