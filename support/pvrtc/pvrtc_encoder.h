#ifndef ZARVO_PVRTC_ENCODER_H
#define ZARVO_PVRTC_ENCODER_H

// A 4-bit-per-pixel PVRTC block encoder: colour A from each block's channel minima,
// colour B from its maxima, and each pixel's modulation from where it lies between the
// two colours as blended from the neighbouring blocks.

#include <cstdint>

namespace pvrtc {

// Pixels of four bytes each, in the order blue, green, red, alpha.
class BgraBitmap {
public:
	int width = 0;
	int height = 0;
	uint8_t *pixels = nullptr;

	BgraBitmap(int p_width, int p_height);
	virtual ~BgraBitmap();

	BgraBitmap(const BgraBitmap &) = delete;
	BgraBitmap &operator=(const BgraBitmap &) = delete;
};

// Encodes a square bitmap whose side is a power of two and at least 4 into side x side / 2
// bytes of blocks, in twiddled order.
void encode_rgba4(const BgraBitmap &p_bitmap, uint8_t *r_blocks);

} // namespace pvrtc

#endif // ZARVO_PVRTC_ENCODER_H
