// JPEG pictures, through libjpeg-turbo: baseline and progressive, colour and greyscale, turned
// into RGBA by the library itself. The library reports a fatal error by a long jump back
// into decode_jpeg, so the function keeps no object with a destructor of its own between the
// jump's setting and its end.
#include "media/picture_decoders.h"

#include <csetjmp>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// The library's error manager, with where to jump and what was said.
struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool ended_early;
};

void on_fatal_error(j_common_ptr info) {
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    errors->manager.format_message(info, errors->message);
    longjmp(errors->jump, 1);
}

// Warnings are not printed; a file that ends before its last scan does is refused (the
// library would fill the rest with grey).
void on_message(j_common_ptr info, int level) {
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (level < 0 && errors->manager.msg_code == JWRN_JPEG_EOF) errors->ended_early = true;
}

}  // namespace

bool decode_jpeg(FILE* file, long file_size, std::vector<unsigned char>* rgba, int* width,
                 int* height, std::string* error) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = on_fatal_error;
    errors.manager.emit_message = on_message;
    errors.message[0] = '\0';
    errors.ended_early = false;
    // What is refused before the whole picture is read, and why.
    const char* refused = nullptr;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        *error = std::string("not a JPEG image (") + errors.message + ")";
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    *width = static_cast<int>(info.image_width);
    *height = static_cast<int>(info.image_height);
    // Every 8 x 8 block of the first component takes at least a bit in a Huffman-coded scan:
    // a file too small for the blocks its header claims is refused before a buffer of that
    // size is made. Arithmetic coding has no such floor (and is all but unused).
    const double blocks = ((info.image_width + 7.0) / 8) * ((info.image_height + 7.0) / 8);
    if (info.image_width > static_cast<unsigned>(kMaxPictureSide) ||
        info.image_height > static_cast<unsigned>(kMaxPictureSide))
        refused = "larger";
    else if (info.arith_code)
        refused = "arithmetic";
    else if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)
        refused = "cmyk";
    else if (static_cast<double>(file_size) * 8.0 < blocks)
        refused = "small";
    if (refused) {
        jpeg_destroy_decompress(&info);
        if (strcmp(refused, "larger") == 0)
            *error = "larger than " + std::to_string(kMaxPictureSide) + " pixels a side";
        else if (strcmp(refused, "arithmetic") == 0)
            *error = "an arithmetic-coded JPEG, which is not read";
        else if (strcmp(refused, "cmyk") == 0)
            *error = "a CMYK JPEG, which is not read (save it as RGB)";
        else
            *error = "too small for the " + std::to_string(*width) + "x" + std::to_string(*height) +
                     " pixels it claims";
        return false;
    }
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    const size_t row = static_cast<size_t>(info.output_width) * 4;
    rgba->assign(row * info.output_height, 0);
    while (info.output_scanline < info.output_height) {
        // Rows bottom first: the file's first row goes last.
        JSAMPROW rows[1] = {rgba->data() + row * (info.output_height - 1 - info.output_scanline)};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (errors.ended_early) {
        rgba->clear();
        *error = "the JPEG data ends too soon";
        return false;
    }
    return true;
}
