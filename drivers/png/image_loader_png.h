#ifndef ZARVO_IMAGE_LOADER_PNG_H
#define ZARVO_IMAGE_LOADER_PNG_H

// PNG decoding over libpng's simplified reader for the images that files carry packed: the
// lossless unpacker of the image hooks reads a "PNG " tag followed by a whole PNG file.

#include "core/image.h"
#include "core/pool_vector.h"

// A PNG file in memory as an image: L8, LA8, RGB8 or RGBA8 after the file's own colour
// type, 8 bits a channel, no mipmaps; null when the bytes do not decode.
Ref<Image> png_decode_memory(const uint8_t *p_data, size_t p_size);

// The Adler-32 sum of zlib streams (libdeflate's, the same as zlib's adler32), continuing
// p_adler (1 to start).
uint32_t deflate_adler32(uint32_t p_adler, const uint8_t *p_data, size_t p_size);

// The CRC-32 of PNG chunks and ZIP members (libdeflate's, the same as zlib's crc32),
// continuing p_crc (0 to start).
uint32_t png_crc32(uint32_t p_crc, const uint8_t *p_data, size_t p_size);

Ref<Image> lossless_unpack_png(const PoolVector<uint8_t> &p_data);

// Sets the unpacker on the image hooks; called once at start-up.
void register_png_unpacker();
// Sets the PNG decoder of images made from bytes in memory; called once at start-up.
void register_png_memory_loader();

#endif // ZARVO_IMAGE_LOADER_PNG_H
