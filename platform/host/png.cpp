// Screenshots: the picture as a PNG, through libpng's simplified writer.
#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/host/host.h"

bool HostWritePng(const HostPicture& picture, const std::string& path, std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    if (picture.width == 0 || picture.height == 0 ||
        picture.pixels.size() != size_t{picture.width} * picture.height) {
        *error = "no picture";
        return false;
    }
    std::vector<unsigned char> rgb(picture.pixels.size() * 3);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint32_t word = picture.pixels[i];  // 0xAARRGGBB; the display shows no alpha
        rgb[3 * i] = static_cast<unsigned char>(word >> 16);
        rgb[3 * i + 1] = static_cast<unsigned char>(word >> 8);
        rgb[3 * i + 2] = static_cast<unsigned char>(word);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGB;
    image.flags = PNG_IMAGE_FLAG_FAST;
    const std::string temporary = path + ".tmp";
    if (!png_image_write_to_file(&image, temporary.c_str(), 0, rgb.data(), 0, nullptr)) {
        *error = image.message;
        png_image_free(&image);
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = "cannot rename " + temporary + " to " + path;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
