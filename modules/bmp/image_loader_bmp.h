#ifndef ZARVO_IMAGE_LOADER_BMP_H
#define ZARVO_IMAGE_LOADER_BMP_H

// Windows bitmaps ("bmp"): uncompressed files of 1, 4, 8, 24 and 32 bits a pixel, stored
// bottom-up or top-down, read as RGBA8 without mipmaps. Run-length encoded files and
// other depths are refused.

#include "core/image.h"
#include "core/io/image_loader.h"

class ImageLoaderBMP : public ImageFormatLoader {
public:
	// Closes the file on every path past the header checks; the flag and the scale are
	// not used. ERR_INVALID_DATA, without a report, for a file that is no bitmap.
	Error load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	// Installs the BMP memory loader in Image's hooks.
	ImageLoaderBMP();
};

// Image's BMP memory loader: a new image, or null after a report.
Ref<Image> _bmp_mem_loader_func(const uint8_t *p_buffer, int p_buffer_len);

void register_bmp_types();
void unregister_bmp_types();

#endif // ZARVO_IMAGE_LOADER_BMP_H
