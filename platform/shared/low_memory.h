// Memory whose addresses fit in 32 bits: the framebuffer properties record carries a buffer's
// address in 32 bits, so every buffer handed out as a framebuffer comes from here.
#pragma once
#include <cstddef>

// Anonymous read-write memory of the given size lying wholly below 4 GiB; nullptr when the host
// has none to give there.
void* HostMapBelow4GiB(size_t bytes);

// Gives back what HostMapBelow4GiB mapped (nullptr is ignored).
void HostUnmapBelow4GiB(void* memory, size_t bytes);
