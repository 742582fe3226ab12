/*
 * Turns a PNG file into JPEG bytes in memory, and measures a JPEG by decoding it to its last row.
 * libpng's simplified interface reports failure by return value, while libjpeg reports it through
 * a callback that must not return. Both JPEG paths therefore install the same handler, which
 * stores the message and jumps back to a setjmp point in the calling function, where the codec is
 * destroyed and false is returned.
 */
#include "platform/social/vxs.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>

namespace vxs
{

namespace
{

// The manager has to stay the first member: libjpeg hands back only a pointer to it, and the
// handler casts that pointer to the whole struct.
struct JpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegFail(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    // libjpeg cannot go on if its error handler returns, so control leaves through the jump.
    std::longjmp(error->jump, 1);
}

} // namespace

bool pngFileToJpeg(const std::string& path, int quality, std::vector<uint8_t>* jpeg, uint32_t* width,
                   uint32_t* height, std::string* error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
    {
        if (error)
            *error = path + ": " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    // Three bytes a pixel with no row padding: 640 by 480 takes 921600 bytes.
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
    {
        if (error)
            *error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    // Copied before the image is freed, since the size is needed for the rest of the function.
    const uint32_t w = image.width, h = image.height;
    png_image_free(&image);

    jpeg_compress_struct info;
    JpegError failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegFail;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(failure.jump))
    {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        if (error)
            *error = path + ": " + failure.message;
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = w;
    info.image_height = h;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Out-of-range quality is clamped instead of refused: 0 becomes 1 and 250 becomes 100.
    jpeg_set_quality(&info, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        // For a width of 640, scanline 2 starts at byte 2 * 640 * 3 = 3840. The size_t cast keeps
        // the product from overflowing 32 bits.
        JSAMPROW row = pixels.data() + size_t(info.next_scanline) * w * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    jpeg->assign(buffer, buffer + size);
    std::free(buffer);
    *width = w;
    *height = h;
    return true;
}

bool jpegSize(const std::vector<uint8_t>& jpeg, uint32_t* width, uint32_t* height)
{
    if (jpeg.empty())
        return false;
    jpeg_decompress_struct info;
    JpegError failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegFail;
    std::vector<uint8_t> row;
    if (setjmp(failure.jump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    row.resize(size_t(info.output_width) * info.output_components);
    // Reading each row makes damage after the header count too, as far as libjpeg treats it as an
    // error.
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&info, &r, 1);
    }
    *width = info.output_width;
    *height = info.output_height;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace vxs
