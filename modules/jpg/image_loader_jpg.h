#ifndef ZARVO_IMAGE_LOADER_JPG_H
#define ZARVO_IMAGE_LOADER_JPG_H

// JPEG files ("jpg", "jpeg") through the engine's own decoder: greyscale pictures become
// L8 images, colour pictures RGB8, without mipmaps.

#include "core/image.h"
#include "core/io/image_loader.h"

class ImageLoaderJPG : public ImageFormatLoader {
public:
	Error load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
};

// Decodes the JPEG bytes into p_image, which is recreated only on OK: ERR_CANT_OPEN when
// the header does not read, ERR_FILE_CORRUPT for anything else that fails.
Error decode_jpeg_buffer(Ref<Image> p_image, const uint8_t *p_data, int p_size);

// The image hook's JPEG reader: a new image, or null after reporting the failure.
Ref<Image> _jpegd_mem_loader_func(const uint8_t *p_data, int p_size);

void register_jpg_types();
void unregister_jpg_types();

#endif // ZARVO_IMAGE_LOADER_JPG_H
