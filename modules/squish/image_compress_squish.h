#ifndef ZARVO_IMAGE_COMPRESS_SQUISH_H
#define ZARVO_IMAGE_COMPRESS_SQUISH_H

// Block compression to and from the DXT and RGTC formats through libsquish, as the
// Image's block-compression hooks.

#include "core/image.h"

// The layered textures' compression source: the block format follows the image's own
// format rather than the channels its pixels use.
static const Image::CompressSource COMPRESS_SOURCE_LAYERED = Image::CompressSource(3);

// Compresses every level of an uncompressed image (L8 to RGBA8) in place to DXT1, DXT5,
// RGTC_R or RGTC_RG by the channels it uses; other formats stay as they are.
void image_compress_squish(Image *p_image, Image::CompressSource p_source, float p_lossy_quality);

// Decompresses a DXT1, DXT3, DXT5, RGTC_R or RGTC_RG image in place to RGBA8, keeping its
// size and mipmap flag; any other format is reported and left alone.
void image_decompress_squish(Image *p_image);

void register_squish_types();

#endif // ZARVO_IMAGE_COMPRESS_SQUISH_H
