// The work pool: 25000 bytes, allocated front to back, released to a mark.
#pragma once
#include <cstddef>
#include <new>
#include <string_view>

namespace qb::core {

class Pool {
  public:
    static constexpr std::size_t kSize = 25000;

    // The next n bytes, zero-filled. Raises run-time error 900 when they do
    // not fit. n = 0 gives a valid pointer to no bytes.
    void* allocate(std::size_t n);
    // Like allocate, the bytes left as they are: for a buffer that is
    // written before it is read.
    void* allocate_for_overwrite(std::size_t n);
    // A value-initialised T (zeroed, then constructed), after padding the
    // level to the alignment of T.
    template <class T>
    T* create() {
        align_to(alignof(T));
        return new (allocate_for_overwrite(sizeof(T))) T();
    }
    // A default-initialised T: only the members T initialises are set, so
    // a large buffer in it costs nothing until it is written.
    template <class T>
    T* create_for_overwrite() {
        align_to(alignof(T));
        return new (allocate_for_overwrite(sizeof(T))) T;
    }
    template <class T>
    T* create_array(std::size_t count) {
        align_to(alignof(T));
        T* p = static_cast<T*>(allocate_for_overwrite(sizeof(T) * count));
        for (std::size_t i = 0; i < count; ++i) new (p + i) T();
        return p;
    }
    // A NUL-terminated copy of text in the pool.
    char* copy_text(std::string_view text);

    // Level (a mark) and release of everything allocated after it. Objects
    // placed in the pool must be trivially destructible: nothing is run.
    std::size_t mark() const { return used_; }
    void release(std::size_t mark);
    std::size_t free_bytes() const { return kSize - used_; }
    std::size_t used() const { return used_; }

  private:
    void align_to(std::size_t alignment);

    alignas(std::max_align_t) unsigned char bytes_[kSize];
    std::size_t used_ = 0;
};

// The process's one work pool.
Pool& work_pool();

}  // namespace qb::core
