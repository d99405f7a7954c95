#pragma once

// The C library gives threads that allocate at the same time heaps of their own. The engine's walkers
// make the items that the search thread keeps, frees and makes again: memory freed in one heap cannot
// serve another, so every heap would keep its own high-water mark. Two heaps keep the threads from
// queuing on one lock while freed memory is found again.
namespace pl {

inline constexpr int kHeapArenas = 2;

// Call first in main, before any thread starts: heaps made before it stay.
void limitHeapArenas();

}  // namespace pl
