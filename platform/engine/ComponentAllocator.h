// Storage for components. The frame driver walks every component once per frame, in the
// order they were made; components made one after the other therefore sit next to each
// other here, apart from their objects and everything else, so that walk reads memory in
// order instead of jumping a cache line per component. Used by AddComponent and Copyable.
//
// Blocks of up to 256 bytes come from per-size free lists in 64 KiB chunks, larger ones from
// operator new. Freed blocks are reused, never returned to the system. Any thread may free
// (the last reference to a component can drop anywhere), so the lists are locked. Under
// AddressSanitizer blocks come straight from operator new.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace engine {

namespace component_storage {
void* Allocate(std::size_t bytes);
void Free(void* p, std::size_t bytes) noexcept;
}  // namespace component_storage

template <class T>
struct ComponentAllocator {
  using value_type = T;
  ComponentAllocator() noexcept = default;
  template <class U>
  ComponentAllocator(const ComponentAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned component");
    return static_cast<T*>(component_storage::Allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { component_storage::Free(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const ComponentAllocator<U>&) const noexcept { return true; }
  template <class U>
  bool operator!=(const ComponentAllocator<U>&) const noexcept { return false; }
};

template <class T, class... Args>
std::shared_ptr<T> MakeComponent(Args&&... args) {
  return std::allocate_shared<T>(ComponentAllocator<T>(), std::forward<Args>(args)...);
}

}  // namespace engine
