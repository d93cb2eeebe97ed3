// Every heap allocation of the calling thread, counted with its size: malloc, calloc and
// realloc (Qt's containers, strings and images) and operator new, which calls malloc.
// The executable's own malloc takes the place of the C library's for every library it
// loads and hands the call on to the C library's allocator, so memory stays one heap.
// Include it in exactly one source file of a test executable of its own.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
}

namespace counting_malloc {

// Per thread: the network and decoding threads' work does not count in a frame's.
inline thread_local uint64_t calls = 0;
inline thread_local uint64_t bytes = 0;

inline void note(size_t size) {
  ++calls;
  bytes += size;
}

// What this thread allocated between its making and a read.
struct Since {
  uint64_t calls0 = calls, bytes0 = bytes;
  uint64_t callCount() const { return calls - calls0; }
  uint64_t byteCount() const { return bytes - bytes0; }
};

}  // namespace counting_malloc

extern "C" {
void* malloc(size_t size) noexcept {
  counting_malloc::note(size);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
  counting_malloc::note(count * size);
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) noexcept {
  counting_malloc::note(size);
  return __libc_realloc(p, size);
}
}
