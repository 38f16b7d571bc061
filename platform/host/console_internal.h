// Between the host's framebuffer and its console.
#pragma once

// A new console takes over the display: the old one's window is gone.
void HostConsoleReplace();
