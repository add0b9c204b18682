#ifndef ZARVO_IMAGE_LOADER_TGA_H
#define ZARVO_IMAGE_LOADER_TGA_H

// Truevision TGA files ("tga"): colour-mapped (a 24-bit map of at most 256 entries),
// greyscale and true-colour images, uncompressed or run-length encoded, at 8, 24 or 32
// bits a pixel, always read as RGBA8 without mipmaps.

#include "core/image.h"
#include "core/io/image_loader.h"

class ImageLoaderTGA : public ImageFormatLoader {
public:
	// Closes the file on every path past the length checks; the flag and the scale are
	// not used. FAILED for a layout it does not read, ERR_PARSE_ERROR for pixel data
	// shorter than the image, ERR_PARAMETER_RANGE_ERROR past the image limits.
	Error load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	// Installs the TGA memory loader in Image's hooks.
	ImageLoaderTGA();
};

// Image's TGA memory loader: a new image, or null after a report.
Ref<Image> _tga_mem_loader_func(const uint8_t *p_data, int p_size);

void register_tga_types();
void unregister_tga_types();

#endif // ZARVO_IMAGE_LOADER_TGA_H
