#include "platform/engine/ComponentAllocator.h"

#include <mutex>
#include <vector>

namespace engine {
namespace component_storage {
namespace {

constexpr std::size_t kGrain = alignof(std::max_align_t);  // 16 on this platform
constexpr std::size_t kMaxPooled = 256;
constexpr std::size_t kClasses = kMaxPooled / kGrain;
constexpr std::size_t kChunkBytes = 64 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

struct SizeClass {
  FreeBlock* free = nullptr;
  char* bump = nullptr;
  char* bump_end = nullptr;
};

struct Pool {
  std::mutex mu;
  SizeClass classes[kClasses];  // guarded by mu
};

Pool& TheProcessPool() {
  static Pool* pool = new Pool();  // never destroyed: components may outlive static teardown
  return *pool;
}

std::size_t ClassOf(std::size_t bytes) { return (bytes + kGrain - 1) / kGrain - 1; }

// Under AddressSanitizer every block is its own allocation, so that a component used after
// it was freed is still caught.
// GCC says so with __SANITIZE_ADDRESS__, Clang through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GC_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(GC_ADDRESS_SANITIZER)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

}  // namespace

void* Allocate(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (!kPooled || bytes > kMaxPooled) return ::operator new(bytes);
  std::size_t k = ClassOf(bytes);
  std::size_t block = (k + 1) * kGrain;
  Pool& pool = TheProcessPool();
  std::lock_guard<std::mutex> lock(pool.mu);
  SizeClass& c = pool.classes[k];
  if (c.free) {
    FreeBlock* b = c.free;
    c.free = b->next;
    return b;
  }
  // Compare sizes, not pointers: before the first chunk both are null, and null + block is
  // undefined.
  if (static_cast<std::size_t>(c.bump_end - c.bump) < block) {
    c.bump = static_cast<char*>(::operator new(kChunkBytes));
    c.bump_end = c.bump + kChunkBytes;
  }
  void* p = c.bump;
  c.bump += block;
  return p;
}

void Free(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (bytes == 0) bytes = 1;
  if (!kPooled || bytes > kMaxPooled) {
    ::operator delete(p);
    return;
  }
  Pool& pool = TheProcessPool();
  std::lock_guard<std::mutex> lock(pool.mu);
  SizeClass& c = pool.classes[ClassOf(bytes)];
  auto* b = static_cast<FreeBlock*>(p);
  b->next = c.free;
  c.free = b;
}

}  // namespace component_storage
}  // namespace engine
