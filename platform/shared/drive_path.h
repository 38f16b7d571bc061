// Drive paths as the program names its files ("C:\cg_rom"), read the same way on every
// platform: what a path means does not depend on whether the card is a FAT volume, an image of
// one, or a directory standing in for it.
//
//   path      = "C:" separator [ part { separator part } [ separator ] ]
//   separator = "\" | "/"
//   part      = 1 to 255 characters, each printable ASCII (0x20 to 0x7E) other than
//               \ / : * ? " < > |, the last one neither "." nor " "
//
// The drive letter may be in either case. Everything else is refused: another drive ("D:\",
// "fat:\"), no separator after the drive ("C:", "C:cg_rom"), an empty part ("C:\\",
// "C:\a\\b"), "." and ".." (or any part ending in a dot or blank, which DOS would strip), and
// control characters, bytes above 0x7E and the characters no FAT name holds. One separator may
// end the path and is ignored ("C:\sub\" is "C:\sub"). Names are compared without case by the
// drive, not here.
#pragma once
#include <cstdint>

// The longest drive path's parts, joined, with the terminating NUL: longer ones are refused.
constexpr uint32_t DRIVE_PATH_BYTES = 512;
// The longest part: a FAT long name.
constexpr uint32_t DRIVE_PATH_PART_MAX = 255;

// Writes the parts of path below "C:\" to inner, joined by "\" ("" for the root), as the FAT
// reader takes them. False, with inner undefined, when path does not follow the grammar or the
// parts with their NUL need more than size bytes. No heap use.
bool ParseDrivePath(const char* path, char* inner, uint32_t size);
