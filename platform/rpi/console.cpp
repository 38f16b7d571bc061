/*
 * Draws a text console on the framebuffer and mirrors every written line to the UART. A single
 * current console device exists at a time: ConsoleInitialise makes the first one, and around each
 * framebuffer re-allocation the releasing call deletes it and the allocated call builds a new one
 * that repaints the desktop, so any window and handle on the old one stop working.
 * ConsoleWindowCreate lays out a character grid centred inside the margin and issues a handle from
 * a counter. ConsoleWindowWriteLn accepts only the current console's handle and keeps the shown
 * text in a rows-by-columns array, so scrolling can redraw from memory.
 */
#include "platform/rpi/console.h"

#include <cstring>
#include <new>

#include "platform/rpi/framebuffer.h"
#include "platform/rpi/uart.h"

// A glyph's row r is the byte at code * 8 + r.
extern "C" const uint8_t ConsoleFont[2048];  // 256 glyphs of 8 rows, bit 7 leftmost

namespace {

constexpr uint32_t DESKTOP_COLOUR = 0xFF0000FF;  // blue
constexpr uint32_t WINDOW_COLOUR = 0xFF000000;   // black
constexpr uint32_t TEXT_COLOUR = 0xFFFFFFFF;     // white
constexpr uint32_t GLYPH = 8;
constexpr uint32_t MARGIN = 8;  // desktop shown round the window

}  // namespace

struct TConsoleDevice {
    TFramebufferDevice* framebuffer = nullptr;  // nullptr: the UART alone
    int32_t window = INVALID_HANDLE_VALUE;
    uint32_t columns = 0, rows = 0;
    uint32_t originX = 0, originY = 0;  // top left pixel of the text area
    uint32_t nextRow = 0;               // where the next line goes
    char* text = nullptr;               // rows x columns characters shown, for scrolling

    ~TConsoleDevice() { delete[] text; }

    // An Address of 0 means no buffer has been granted, so nothing may be drawn.
    bool Drawable() const { return framebuffer != nullptr && framebuffer->current.Address != 0; }

    // Pixels are 32-bit words. Rows advance by Pitch bytes, which may be more than width * 4.
    void Fill(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t colour) const {
        const TFramebufferProperties& p = framebuffer->current;
        auto* row = reinterpret_cast<uint8_t*>(p.Address) + y * p.Pitch;
        for (uint32_t j = 0; j < height; ++j, row += p.Pitch) {
            auto* pixel = reinterpret_cast<uint32_t*>(row) + x;
            for (uint32_t i = 0; i < width; ++i) pixel[i] = colour;
        }
    }

    void DrawGlyph(uint32_t column, uint32_t row, uint8_t code) const {
        const TFramebufferProperties& p = framebuffer->current;
        const uint32_t x = originX + column * GLYPH;
        const uint32_t y = originY + row * GLYPH;
        for (uint32_t r = 0; r < GLYPH; ++r) {
            const uint8_t bits = ConsoleFont[code * GLYPH + r];
            auto* pixel = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(p.Address) +
                                                      (y + r) * p.Pitch) + x;
            for (uint32_t k = 0; k < GLYPH; ++k) {
                // 0x80 >> k picks bit 7 for the leftmost pixel k = 0, down to bit 0 for k = 7.
                pixel[k] = (bits & (0x80 >> k)) ? TEXT_COLOUR : WINDOW_COLOUR;
            }
        }
    }

    void DrawRow(uint32_t row) const {
        for (uint32_t c = 0; c < columns; ++c) {
            DrawGlyph(c, row, static_cast<uint8_t>(text[row * columns + c]));
        }
    }

    void ClearDesktop() const {
        if (!Drawable()) return;
        const TFramebufferProperties& p = framebuffer->current;
        Fill(0, 0, p.PhysicalWidth, p.PhysicalHeight, DESKTOP_COLOUR);
    }

    bool CreateWindow() {
        if (Drawable()) {
            const TFramebufferProperties& p = framebuffer->current;
            // At 640x480 this gives columns (640 - 16) / 8 = 78, rows (480 - 16) / 8 = 58, and
            // origin (8, 8), so the leftover pixels are split evenly on both sides.
            if (p.PhysicalWidth > 2 * MARGIN + GLYPH && p.PhysicalHeight > 2 * MARGIN + GLYPH) {
                columns = (p.PhysicalWidth - 2 * MARGIN) / GLYPH;
                rows = (p.PhysicalHeight - 2 * MARGIN) / GLYPH;
                originX = (p.PhysicalWidth - columns * GLYPH) / 2;
                originY = (p.PhysicalHeight - rows * GLYPH) / 2;
                text = new (std::nothrow) char[columns * rows];
                // If the allocation fails, text stays null and columns and rows are 0, so
                // WriteLine falls back to the UART alone.
                if (text == nullptr) {
                    columns = rows = 0;
                } else {
                    std::memset(text, ' ', columns * rows);
                    Fill(originX, originY, columns * GLYPH, rows * GLYPH, WINDOW_COLOUR);
                }
            }
        }
        // Returns true even without a display, so a handle is still issued and lines still reach
        // the UART.
        nextRow = 0;
        return true;
    }

    void WriteLine(const char* line) {
        Uart.Write(line);
        Uart.Write("\r\n");
        if (text == nullptr || !Drawable()) return;
        // A long line wraps onto as many rows as it needs.
        size_t length = std::strlen(line);
        // The do-while makes an empty line take one blank row. A 200-character line at 78 columns
        // fills rows of 78, 78 and 44 characters.
        do {
            // The scroll happens before writing, so the last row is filled only when the next line
            // arrives.
            if (nextRow == rows) Scroll();
            const size_t part = length < columns ? length : columns;
            char* cells = text + nextRow * columns;
            std::memset(cells, ' ', columns);
            std::memcpy(cells, line, part);
            DrawRow(nextRow++);
            line += part;
            length -= part;
        } while (length > 0);
    }

    void Scroll() {
        // Every row is redrawn, which costs rows * columns glyphs for each line once the window is
        // full.
        std::memmove(text, text + columns, (rows - 1) * columns);
        std::memset(text + (rows - 1) * columns, ' ', columns);
        for (uint32_t r = 0; r < rows; ++r) DrawRow(r);
        nextRow = rows - 1;
    }
};

namespace {

TConsoleDevice* current = nullptr;  // the default console device
int32_t nextHandle = 1;

TConsoleDevice* NewConsole() {
    auto* console = new (std::nothrow) TConsoleDevice;
    if (console == nullptr) return nullptr;
    console->framebuffer = Framebuffer.Device();
    console->ClearDesktop();
    return console;
}

}  // namespace

void ConsoleInitialise() { current = NewConsole(); }

void ConsoleFramebufferReleasing() {
    // Deleting the console also frees its text array through the destructor.
    delete current;
    current = nullptr;
}

void ConsoleFramebufferAllocated() { current = NewConsole(); }

PConsoleDevice ConsoleDeviceGetDefault() { return current; }

int32_t ConsoleWindowCreate(PConsoleDevice console, uint32_t position, bool makeDefault) {
    (void)makeDefault;  // the one window is always the default
    // Stopping the counter at INT32_MAX means handles never wrap, so an old handle can never match
    // a newer window.
    if (console == nullptr || console != current || console->window != INVALID_HANDLE_VALUE ||
        position != CONSOLE_POSITION_FULL || nextHandle == INT32_MAX) {
        return INVALID_HANDLE_VALUE;
    }
    console->CreateWindow();
    console->window = nextHandle++;
    return console->window;
}

uint32_t ConsoleWindowWriteLn(int32_t handle, const char* text) {
    // A new console's window is INVALID_HANDLE_VALUE until one is created, so a handle from a
    // destroyed console fails this test.
    if (handle == INVALID_HANDLE_VALUE || current == nullptr || current->window != handle ||
        text == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    current->WriteLine(text);
    return ERROR_SUCCESS;
}
