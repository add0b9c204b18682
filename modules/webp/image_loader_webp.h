#ifndef ZARVO_IMAGE_LOADER_WEBP_H
#define ZARVO_IMAGE_LOADER_WEBP_H

// WebP images over libwebp: files with the extension "webp", encoded bytes in memory,
// and the lossy form textures and binary resources store images in (the tag "WEBP"
// followed by a whole WebP file). Images come out RGBA8 when the file has alpha, else
// RGB8, without mipmaps.

#include "core/image.h"
#include "core/io/image_loader.h"
#include "core/pool_vector.h"

class ImageLoaderWEBP : public ImageFormatLoader {
public:
	// Reads the whole file, closes it and decodes it; the flag and the scale are not used.
	Error load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
};

// Decodes p_size bytes into p_image, which changes only on OK.
Error webp_load_image_from_buffer(Image *p_image, const uint8_t *p_buffer, int p_buffer_len);

// Image's WebP memory loader: a new image, or null after a report.
Ref<Image> _webp_mem_loader_func(const uint8_t *p_png, int p_size);

Ref<Image> _webp_lossy_unpack(const PoolVector<uint8_t> &p_buffer);
// "WEBP" and the image encoded lossily at p_quality (0 to 1); empty when it cannot be
// encoded. Not installed in the hooks: there for whoever packs images lossily.
PoolVector<uint8_t> _webp_lossy_pack(const Ref<Image> &p_image, float p_quality);

void register_webp_types();
void unregister_webp_types();

#endif // ZARVO_IMAGE_LOADER_WEBP_H
