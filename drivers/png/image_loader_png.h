#ifndef ZARVO_IMAGE_LOADER_PNG_H
#define ZARVO_IMAGE_LOADER_PNG_H

// PNG files for the image loaders, PNG bytes in memory for Image, and the lossless form
// textures and binary resources store images in: the tag "PNG " followed by a whole PNG
// file, with no length between them.

#include "core/image.h"
#include "core/io/image_loader.h"
#include "core/pool_vector.h"

class ImageLoaderPNG : public ImageFormatLoader {
public:
	// Reads the whole file, closes it and decodes it; the scale is not used.
	Error load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	// Installs the memory loader and the lossless unpacker in Image's hooks.
	ImageLoaderPNG();
};

// The Adler-32 sum of zlib streams (libdeflate's, the same as zlib's adler32), continuing
// p_adler (1 to start).
uint32_t deflate_adler32(uint32_t p_adler, const uint8_t *p_data, size_t p_size);

// The CRC-32 of PNG chunks and ZIP members (libdeflate's, the same as zlib's crc32),
// continuing p_crc (0 to start).
uint32_t png_crc32(uint32_t p_crc, const uint8_t *p_data, size_t p_size);

// PNG bytes in memory as a new image, null after a report when they do not decode or
// the count is not positive.
Ref<Image> load_mem_png(const uint8_t *p_png, int p_size);

Ref<Image> lossless_unpack_png(const PoolVector<uint8_t> &p_data);
// "PNG " and the image as a PNG file; empty when it cannot be encoded. Not installed in
// the hooks by start-up: there for whoever packs images losslessly.
PoolVector<uint8_t> lossless_pack_png(const Ref<Image> &p_image);

// Sets the unpacker on the image hooks.
void register_png_unpacker();
// Sets the PNG decoder of images made from bytes in memory.
void register_png_memory_loader();

#endif // ZARVO_IMAGE_LOADER_PNG_H
