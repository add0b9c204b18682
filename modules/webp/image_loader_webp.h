#ifndef ZARVO_IMAGE_LOADER_WEBP_H
#define ZARVO_IMAGE_LOADER_WEBP_H

// WebP decoding over libwebp for the images that files carry packed: the lossy unpacker
// of the image hooks reads a "WEBP" tag followed by a WebP bitstream.

#include "core/image.h"
#include "core/pool_vector.h"

// A WebP bitstream in memory as an image without mipmaps: RGBA8 when the stream has
// alpha, else RGB8; null when it does not decode.
Ref<Image> webp_decode_memory(const uint8_t *p_data, size_t p_size);

Ref<Image> _webp_lossy_unpack(const PoolVector<uint8_t> &p_data);

// Sets the unpacker on the image hooks; called once at start-up.
void register_webp_types();

#endif // ZARVO_IMAGE_LOADER_WEBP_H
