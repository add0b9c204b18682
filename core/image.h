#ifndef ZARVO_IMAGE_H
#define ZARVO_IMAGE_H

// A resource holding pixel data. Only what loading needs is here so far: an image made
// from raw bytes of a given size and format, and the decode hooks that image codecs
// install. Conversion, resizing and the per-format size rules come with image processing.

#include "core/pool_vector.h"
#include "core/resource.h"

class Image : public Resource {
	ZARVO_CLASS(Image, Resource);

	int width = 0;
	int height = 0;
	bool mipmaps = false;
	int format = 0;
	PoolVector<uint8_t> data;

public:
	enum {
		MAX_WIDTH = 16384,
		MAX_HEIGHT = 16384,
		// The number of pixel formats.
		FORMAT_MAX = 37,
	};

	// Decoders of packed image bytes, installed by the codecs that provide them; null
	// when no codec is present.
	typedef Ref<Image> (*UnpackFunc)(const PoolVector<uint8_t> &p_data);
	static UnpackFunc lossless_unpacker;
	static UnpackFunc lossy_unpacker;

	// Takes raw pixel data. A size outside 1..MAX or a format that does not exist is
	// refused with ERR_INVALID_PARAMETER, leaving the image as it was.
	Error create(int64_t p_width, int64_t p_height, bool p_mipmaps, int64_t p_format, const PoolVector<uint8_t> &p_data);

	int get_width() const { return width; }
	int get_height() const { return height; }
	bool has_mipmaps() const { return mipmaps; }
	int get_format() const { return format; }
	PoolVector<uint8_t> get_data() const { return data; }
	bool empty() const { return width == 0 || height == 0; }

	Image() = default;
};

#endif // ZARVO_IMAGE_H
