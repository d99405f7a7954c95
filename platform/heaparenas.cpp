/*
 * Caps the number of arenas malloc may make for threads.
 */
#include "platform/heaparenas.h"

#include <malloc.h>

namespace pl {

void limitHeapArenas()
{
    ::mallopt(M_ARENA_MAX, kHeapArenas);
}

}  // namespace pl
