// console: the platform's text console on the display's framebuffer, mirrored on the UART.
//
// A console device covers the whole framebuffer (its desktop, cleared to the desktop colour) and
// holds at most one window: a text area with a margin round it, white 8x8 glyphs on black,
// scrolled up a line when full. Every line written to the window also goes to the UART with CRLF.
// Without a display the console device exists all the same and writes to the UART alone.
// When the framebuffer's mode changes, the console (and its window) is destroyed and a new one,
// without windows, clears the new buffer. Window handles are never reused, so lines written to
// the handle of a destroyed window are dropped.
#pragma once
#include <cstdint>

#include "platform/platform.h"

// The default console on the boot framebuffer (or the UART only).
void ConsoleInitialise();

// Called by the display (the framebuffer device) around a re-allocation of its buffer.
void ConsoleFramebufferReleasing();
void ConsoleFramebufferAllocated();
