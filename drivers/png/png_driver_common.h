#ifndef ZARVO_PNG_DRIVER_COMMON_H
#define ZARVO_PNG_DRIVER_COMMON_H

// The PNG codec every PNG read or written goes through, over libpng's simplified
// in-memory interface. Images come out as L8, LA8, RGB8 or RGBA8 (8 bits a channel,
// palettes expanded, 16-bit samples narrowed); other formats are converted before writing.

#include <cstddef>
#include <cstdint>

#include "core/image.h"
#include "core/pool_vector.h"

// Decodes the p_size bytes at p_source into p_image, which changes only on OK. 16-bit
// samples without gamma information are narrowed as sRGB values unless p_force_linear.
// ERR_FILE_CORRUPT for anything libpng refuses and for an image without pixels,
// ERR_PARAMETER_RANGE_ERROR for one past the image limits (checked before any pixel is
// allocated), ERR_UNAVAILABLE for a layout outside the four formats.
Error png_to_image(const uint8_t *p_source, size_t p_size, bool p_force_linear, Ref<Image> p_image);

// Appends p_image as a whole PNG stream to p_buffer, after the bytes it holds. The image
// itself is never changed: a copy is decompressed and converted as needed.
Error image_to_png(const Ref<Image> &p_image, PoolVector<uint8_t> &p_buffer);

#endif // ZARVO_PNG_DRIVER_COMMON_H
