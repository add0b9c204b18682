#ifndef ZARVO_IMAGE_LOADER_SVG_H
#define ZARVO_IMAGE_LOADER_SVG_H

// SVG documents ("svg", and gzip-compressed "svgz") rasterised by librsvg: the document
// size times the scale, drawn at twice that and halved, as RGBA8 without mipmaps. Each
// load has its own document and surface, so loads may run on several threads.

#include "core/image.h"
#include "core/io/image_loader.h"

class ImageLoaderSVG : public ImageFormatLoader {
public:
	// Leaves the file open. ERR_FILE_CORRUPT for a document that does not parse or has no
	// size, ERR_PARAMETER_RANGE_ERROR when the doubled raster passes the image limits.
	Error load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
};

// The same over a document in memory.
Error svg_load_image_from_buffer(Ref<Image> p_image, const uint8_t *p_data, size_t p_size, float p_scale);

void register_svg_types();
void unregister_svg_types();

#endif // ZARVO_IMAGE_LOADER_SVG_H
