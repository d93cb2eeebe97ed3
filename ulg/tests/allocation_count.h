#pragma once
// Counts the heap allocations the calling thread makes while one of these is alive, by
// replacing the global operator new of the test program that links it.

#include <cstddef>

class AllocationCount {
 public:
  AllocationCount();
  ~AllocationCount();
  AllocationCount(const AllocationCount&) = delete;
  AllocationCount& operator=(const AllocationCount&) = delete;

  // Allocations made on this thread since the count began.
  size_t allocations() const;
};
