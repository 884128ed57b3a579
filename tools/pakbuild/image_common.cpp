// Shared image helpers: the "IMAG" payload encoder and PNG previews.
#include <png.h>
#include <zlib.h>

#include <cstdio>

#include "pakbuild.h"

// Builds the IMAG payload: an inner pack holding a HEAD chunk and a DATA chunk of RGB565 pixels,
// compressed whole with zlib at level 9 and preceded by the inner pack's uncompressed byte count
// as a u32.
int encode_image(int width, int height, const std::vector<uint16_t>& pixels, std::vector<uint8_t>* payload,
                 std::string* error) {
    // Width and height must fit the 16-bit header fields, and the pixel count must match width
    // times height exactly.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF ||
        pixels.size() != size_t(width) * size_t(height)) {
        *error = "image size " + std::to_string(width) + "x" + std::to_string(height) + " is not valid";
        return -1;
    }
    std::vector<uint8_t> head;
    put_u16(&head, 0);
    put_u16(&head, 1);  // format 1: RGB565
    put_u16(&head, uint32_t(width));
    put_u16(&head, uint32_t(height));
    // The header is zero-padded to 16 bytes after its four 16-bit fields.
    head.resize(16, 0);
    std::vector<uint8_t> data;
    data.reserve(pixels.size() * 2);
    for (uint16_t p : pixels) put_u16(&data, p);
    ko_packwriter inner;
    inner.add(fourcc("HEAD"), "", head.data(), uint32_t(head.size()));
    inner.add(fourcc("DATA"), "", data.data(), uint32_t(data.size()));

    // compressBound gives the worst-case size; compress2 then lowers packed_len to the bytes it
    // actually wrote, which is why only that many are appended.
    uLongf packed_len = compressBound(uLong(inner.bytes.size()));
    std::vector<uint8_t> packed(packed_len);
    if (compress2(packed.data(), &packed_len, inner.bytes.data(), uLong(inner.bytes.size()), 9) != Z_OK) {
        *error = "zlib compression failed";
        return -1;
    }
    payload->clear();
    put_u32(payload, uint32_t(inner.bytes.size()));
    payload->insert(payload->end(), packed.begin(), packed.begin() + long(packed_len));
    return 0;
}

int write_png_rgba(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                   std::string* error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = path + ": cannot create";
        return -1;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng long-jumps back to this setjmp on any later write error, so this branch also cleans
    // up failures from the calls below it.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        *error = path + ": PNG write failed";
        return -1;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows run top down at 4 bytes a pixel with no padding between them.
    for (int y = 0; y < height; ++y) png_write_row(png, rgba.data() + size_t(y) * size_t(width) * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return 0;
}

// Does nothing without a preview folder, and a failed write only prints a warning. Channels are
// scaled to 8 bits, for example green 32 becomes 32*255/63 = 129, and the key colour becomes a
// fully transparent black pixel.
void write_preview_rgb565(const std::string& name, int width, int height, const std::vector<uint16_t>& pixels) {
    if (preview_dir().empty()) return;
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    // Bounding on both vectors keeps a pixels vector of the wrong length from reading or writing
    // past either buffer.
    for (size_t i = 0; i < pixels.size() && i * 4 < rgba.size(); ++i) {
        uint16_t p = pixels[i];
        uint8_t r = uint8_t(((p >> 11) & 31) * 255 / 31), g = uint8_t(((p >> 5) & 63) * 255 / 63),
                b = uint8_t((p & 31) * 255 / 31);
        bool key = p == IMAGE_KEY;
        rgba[i * 4 + 0] = key ? 0 : r;
        rgba[i * 4 + 1] = key ? 0 : g;
        rgba[i * 4 + 2] = key ? 0 : b;
        rgba[i * 4 + 3] = key ? 0 : 255;
    }
    std::string error;
    if (write_png_rgba(preview_dir() + "/" + name + ".png", width, height, rgba, &error) != 0)
        std::fprintf(stderr, "warning: %s\n", error.c_str());
}
