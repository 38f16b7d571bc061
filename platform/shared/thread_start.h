// Starting a POSIX thread: what a platform's ThreadStart does once it has checked the request
// and made its handle.
#pragma once
#include <pthread.h>

#include <cstdint>

// Starts run(argument) on a new thread with a stack of stackSize bytes, or of the host's
// smallest stack when that is larger. False when the thread could not be started.
bool HostThreadCreate(pthread_t& thread, void* (*run)(void*), void* argument, uint32_t stackSize);
