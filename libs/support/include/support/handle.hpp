// RAII for C handles: a unique owner with a release function, and a reference-counted pointer.
#pragma once

#include <memory>
#include <utility>

namespace support {

// Unique ownership of a C handle released with `Release` (a function such as g_free or close).
template <class T, auto Release>
struct releaser {
  void operator()(T* p) const noexcept {
    if (p) Release(p);
  }
};
template <class T, auto Release>
using handle = std::unique_ptr<T, releaser<T, Release>>;

// A pointer that holds one reference of a reference-counted C object (GObject and friends).
template <class T, auto Ref, auto Unref>
class ref_ptr {
 public:
  ref_ptr() noexcept = default;
  // Takes over a reference the caller already owns (a "transfer full" return value).
  static ref_ptr adopt(T* p) noexcept {
    ref_ptr r;
    r.m_ptr = p;
    return r;
  }
  // Adds a reference of its own to a borrowed pointer.
  static ref_ptr share(T* p) noexcept {
    if (p) Ref(p);
    return adopt(p);
  }
  ref_ptr(const ref_ptr& o) noexcept : m_ptr(o.m_ptr) {
    if (m_ptr) Ref(m_ptr);
  }
  ref_ptr(ref_ptr&& o) noexcept : m_ptr(std::exchange(o.m_ptr, nullptr)) {}
  ref_ptr& operator=(ref_ptr o) noexcept {
    std::swap(m_ptr, o.m_ptr);
    return *this;
  }
  ~ref_ptr() {
    if (m_ptr) Unref(m_ptr);
  }
  [[nodiscard]] T* get() const noexcept { return m_ptr; }
  T* operator->() const noexcept { return m_ptr; }
  explicit operator bool() const noexcept { return m_ptr != nullptr; }
  // Gives the reference away (for APIs that take ownership).
  [[nodiscard]] T* release() noexcept { return std::exchange(m_ptr, nullptr); }

 private:
  T* m_ptr = nullptr;
};

}  // namespace support
