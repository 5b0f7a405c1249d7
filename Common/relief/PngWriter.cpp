// Pictures to and from PNG files.
#include "relief/PngWriter.h"

#include <cstdio>
#include <memory>
#include <vector>

#include <png.h>

#include "platform/kvPlatform.h"
#include "files/OutputTarget.h"
#include "files/kvwxFileCommon.h"

bool SavePng(const RgbImage& image, const wxString& path, OutputTarget::Mode mode,
             const ProgressCallback& keepGoing)
{
    // Replacing the target once complete, so that a failure never leaves
    // half a picture where one was expected.
    OutputTarget target;
    if (!target.Open(path, mode))
        return false;
    volatile bool stopped = false;   // kept across libpng's longjmp
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool ok = png && info;   // kept across libpng's longjmp
    if (ok && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, target.Stream());
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < image.height && !stopped; ++y)
        {
            if (keepGoing && y % 64 == 0 && !keepGoing(Progress::Of(y, image.height)))
                stopped = true;
            else
                png_write_row(png, const_cast<png_bytep>(image.At(0, y)));
        }
        if (!stopped)
            png_write_end(png, nullptr);
    }
    else
        ok = false;
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // A stop as the picture reaches the disk keeps the file it would replace.
    const bool finished = target.Finish(ok && !stopped, [&] {
        stopped = keepGoing && !keepGoing(Progress::Of(image.height, image.height));
        return !stopped;
    });
    if (stopped)
        return false;
    if (!ok || !finished)
    {
        kvFileCommon::FileWriteErrorMessage(path);
        return false;
    }
    return true;
}

bool LoadPng(const wxString& path, RgbImage& image)
{
    png_image read = {};
    read.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&read, kvPlatform::FileSystemPath(path).c_str()))
        return false;
    read.format = PNG_FORMAT_RGB;
    image = RgbImage(static_cast<int>(read.width), static_cast<int>(read.height));
    const bool ok = png_image_finish_read(&read, nullptr, &image.pixels[0], 0, nullptr) != 0;
    png_image_free(&read);
    return ok;
}
