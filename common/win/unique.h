#pragma once
// One owner for every handle, key, block and reference the kit holds: Unique<T, Close, IsSet>
// keeps one value of type T and hands it to Close when it goes. Each resource is a one-line
// alias (see handles.h and com_handles.h). The verbs are the same for all of them:
//   Get()      the value, still owned
//   Put()      lets go of the value and hands out its slot, for an out-parameter
//   Reset(v)   lets go of the value and keeps `v` (nothing by default)
//   Release()  hands the value to the caller, who then owns it
// `IsSet` says which values are held; the others are never closed.
#include <utility>

namespace qx::win {

template <typename T>
bool IsNotNull(T value) {
  return value != T{};
}

template <typename T, void (*Close)(T), bool (*IsSet)(T) = &IsNotNull<T>>
class Unique {
 public:
  Unique() = default;
  // Takes over a value the caller owns.
  explicit Unique(T value) : value_(value) {}
  ~Unique() { Reset(); }
  Unique(Unique&& o) noexcept : value_(o.Release()) {}
  Unique& operator=(Unique&& o) noexcept {
    if (this != &o) Reset(o.Release());
    return *this;
  }
  Unique(const Unique&) = delete;
  Unique& operator=(const Unique&) = delete;

  T Get() const { return value_; }
  T* Put() {
    Reset();
    return &value_;
  }
  // Put() for the void** out-parameters of COM.
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  void Reset(T value = T{}) {
    if (IsSet(value_)) Close(value_);
    value_ = value;
  }
  T Release() { return std::exchange(value_, T{}); }
  explicit operator bool() const { return IsSet(value_); }
  // For owned interface pointers.
  T operator->() const { return value_; }

 private:
  T value_ = T{};
};

}  // namespace qx::win
