#include "platform/shared/thread_start.h"

#include <limits.h>

#include <cstddef>

bool HostThreadCreate(pthread_t& thread, void* (*run)(void*), void* argument, uint32_t stackSize) {
    // The host's threads need a little more than the smallest stacks that may be asked for.
    size_t size = stackSize;
    if (size < static_cast<size_t>(PTHREAD_STACK_MIN)) size = PTHREAD_STACK_MIN;
    pthread_attr_t attr;
    bool ok = pthread_attr_init(&attr) == 0;
    if (ok) {
        ok = pthread_attr_setstacksize(&attr, size) == 0 && pthread_create(&thread, &attr, run, argument) == 0;
        pthread_attr_destroy(&attr);
    }
    return ok;
}
