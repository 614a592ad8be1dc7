/*
 * Counts the processors in the calling thread's affinity mask, giving 1 when the query fails or
 * finds none.
 */
#include "core/processors.h"

#include <sched.h>

namespace wm {

int usableProcessors()
{
    cpu_set_t processors;
    CPU_ZERO(&processors);
    if (::sched_getaffinity(0, sizeof processors, &processors) != 0)
        return 1;
    const int count = CPU_COUNT(&processors);
    return count > 0 ? count : 1;
}

} // namespace wm
