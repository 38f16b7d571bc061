// The console's 8x8 glyphs, generated at build time from the installed Lat15-VGA8 font.
    .section .rodata.console_font, "a"
    .global ConsoleFont
ConsoleFont:
    .incbin "console_font.bin"
    .size ConsoleFont, . - ConsoleFont
