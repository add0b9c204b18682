#include "core/image.h"

Image::UnpackFunc Image::lossless_unpacker = nullptr;
Image::UnpackFunc Image::lossy_unpacker = nullptr;

Error Image::create(int64_t p_width, int64_t p_height, bool p_mipmaps, int64_t p_format, const PoolVector<uint8_t> &p_data) {
	ERR_FAIL_COND_V(p_width <= 0 || p_width > MAX_WIDTH, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_height <= 0 || p_height > MAX_HEIGHT, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_format < 0 || p_format >= FORMAT_MAX, ERR_INVALID_PARAMETER);
	width = int(p_width);
	height = int(p_height);
	mipmaps = p_mipmaps;
	format = int(p_format);
	data = p_data;
	return OK;
}
