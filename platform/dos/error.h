// DOS error numbers and the one place where host errno values become them.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

namespace qb::dos {

using Error = std::uint16_t;

inline constexpr Error kOk = 0;
inline constexpr Error kInvalidFunction = 1;
inline constexpr Error kFileNotFound = 2;
inline constexpr Error kPathNotFound = 3;
inline constexpr Error kTooManyOpenFiles = 4;
inline constexpr Error kAccessDenied = 5;
inline constexpr Error kInvalidHandle = 6;
inline constexpr Error kNoMemory = 8;
inline constexpr Error kInvalidDrive = 15;
inline constexpr Error kNotSameDevice = 17;
inline constexpr Error kNoMoreFiles = 18;
inline constexpr Error kWriteProtect = 19;
inline constexpr Error kDeviceFault = 29;  // "write fault": what the host's EIO becomes
inline constexpr Error kGeneralFailure = 31;
inline constexpr Error kSharingViolation = 32;
inline constexpr Error kLockViolation = 33;
inline constexpr Error kDiskFull = 39;
inline constexpr Error kFileExists = 80;

// Maps a host errno to the DOS error a DOS program would have seen.
Error from_errno(int err);

// Whether an error says nothing about the file or its name: the disk is
// full, a device failed, or the system is short of handles or memory. Such
// work is worth trying again later, unchanged.
bool is_device_failure(Error e);

// A value or the DOS error that prevented it.
template <class T>
class Result {
  public:
    // Implicit on purpose; taken by reference so that a value moves in once.
    Result(T&& value) : value_(std::move(value)) {}  // NOLINT
    Result(const T& value) : value_(value) {}        // NOLINT
    Result(Error error, int /*tag*/) : error_(error) {}
    static Result failure(Error e) { return Result(e == kOk ? kGeneralFailure : e, 0); }

    bool ok() const { return error_ == kOk; }
    explicit operator bool() const { return ok(); }
    Error error() const { return error_; }
    T& operator*() { return value_; }
    const T& operator*() const { return value_; }
    T* operator->() { return &value_; }
    const T* operator->() const { return &value_; }
    T value_or(T other) const { return ok() ? value_ : other; }

  private:
    T value_{};
    Error error_ = kOk;
};

template <class T>
Result<T> fail(Error e) {
    return Result<T>::failure(e);
}

}  // namespace qb::dos
