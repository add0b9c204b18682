#include "modules/webp/image_loader_webp.h"

#include <webp/decode.h>

#include "core/error_macros.h"

Ref<Image> webp_decode_memory(const uint8_t *p_data, size_t p_size) {
	WebPBitstreamFeatures features;
	if (WebPGetFeatures(p_data, p_size, &features) != VP8_STATUS_OK) {
		ERR_FAIL_V(Ref<Image>());
	}
	// Checked before the pixels are allocated: a header may claim any size.
	ERR_FAIL_COND_V(features.width < 1 || features.width > Image::MAX_WIDTH || features.height < 1 || features.height > Image::MAX_HEIGHT,
			Ref<Image>());

	const bool alpha = features.has_alpha;
	const int64_t stride = int64_t(features.width) * (alpha ? 4 : 3);
	const int64_t size = stride * features.height;
	PoolVector<uint8_t> dst_image;
	ERR_FAIL_COND_V(dst_image.resize(int(size)) != OK, Ref<Image>());
	bool errdec = false;
	{
		PoolVector<uint8_t>::Write w = dst_image.write();
		if (alpha) {
			errdec = WebPDecodeRGBAInto(p_data, p_size, w.ptr(), size_t(size), int(stride)) == nullptr;
		} else {
			errdec = WebPDecodeRGBInto(p_data, p_size, w.ptr(), size_t(size), int(stride)) == nullptr;
		}
	}
	ERR_FAIL_COND_V(errdec, Ref<Image>());

	Ref<Image> image;
	image.create_new();
	image->create(features.width, features.height, false, alpha ? Image::FORMAT_RGBA8 : Image::FORMAT_RGB8, dst_image);
	return image;
}

Ref<Image> _webp_lossy_unpack(const PoolVector<uint8_t> &p_data) {
	const int size = p_data.size() - 4;
	ERR_FAIL_COND_V(size <= 0, Ref<Image>());
	PoolVector<uint8_t>::Read r = p_data.read();
	ERR_FAIL_COND_V(r[0] != 'W' || r[1] != 'E' || r[2] != 'B' || r[3] != 'P', Ref<Image>());
	return webp_decode_memory(r.ptr() + 4, size_t(size));
}

void register_webp_types() {
	Image::lossy_unpacker = _webp_lossy_unpack;
}
