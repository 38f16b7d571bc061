#include "platform/shared/drive_path.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A character a part may hold.
bool NameCharacter(char c) {
    if (c < 0x20 || c > 0x7E) return false;
    for (const char* refused = "\\/:*?\"<>|"; *refused != '\0'; ++refused) {
        if (c == *refused) return false;
    }
    return true;
}

}  // namespace

bool ParseDrivePath(const char* path, char* inner, uint32_t size) {
    if (path == nullptr || inner == nullptr || size == 0) return false;
    if ((path[0] != 'C' && path[0] != 'c') || path[1] != ':' || !IsSeparator(path[2])) return false;
    const char* p = path + 3;
    uint32_t length = 0;  // bytes in inner so far
    while (*p != '\0') {
        if (length > 0) {  // the separator between two parts
            if (length + 1 >= size) return false;
            inner[length++] = '\\';
        }
        uint32_t part = 0;
        for (; *p != '\0' && !IsSeparator(*p); ++p, ++part) {
            if (!NameCharacter(*p) || part == DRIVE_PATH_PART_MAX || length + 1 >= size) return false;
            inner[length++] = *p;
        }
        if (part == 0 || inner[length - 1] == '.' || inner[length - 1] == ' ') return false;
        if (*p != '\0') ++p;  // the separator; a last one ends the path
    }
    inner[length] = '\0';
    return true;
}
