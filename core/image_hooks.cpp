// The codec side of Image: the process-wide hook table the media codecs fill at start-up,
// and the loads, saves, compression and decompression that go through it.

#include "core/image.h"
#include "core/image_codec.h"
#include "core/io/image_loader.h"

#define IMAGE_FAIL_COND_V(m_cond, m_retval) ERR_FAIL_COND_V_AT(IMAGE_SOURCE, __LINE__, m_cond, m_retval)

Image::MemLoaderFunc Image::_png_mem_loader_func = nullptr;
Image::MemLoaderFunc Image::_jpg_mem_loader_func = nullptr;
Image::MemLoaderFunc Image::_webp_mem_loader_func = nullptr;
Image::MemLoaderFunc Image::_tga_mem_loader_func = nullptr;
Image::MemLoaderFunc Image::_bmp_mem_loader_func = nullptr;
Image::SavePNGFunc Image::_png_saver_func = nullptr;
Image::SavePNGBufferFunc Image::_png_buffer_saver_func = nullptr;
Image::CompressFunc Image::_image_compress_bc_func = nullptr;
Image::CompressPVRTCFunc Image::_image_compress_pvrtc2_func = nullptr;
Image::CompressPVRTCFunc Image::_image_compress_pvrtc4_func = nullptr;
Image::CompressFunc Image::_image_compress_etc1_func = nullptr;
Image::CompressFunc Image::_image_compress_etc2_func = nullptr;
Image::CompressFunc Image::_image_compress_bptc_func = nullptr;
Image::DecompressFunc Image::_image_decompress_bc_func = nullptr;
Image::DecompressFunc Image::_image_decompress_pvrtc_func = nullptr;
Image::UnpackFunc Image::lossless_unpacker = nullptr;
Image::PackFunc Image::lossless_packer = nullptr;
Image::UnpackFunc Image::lossy_unpacker = nullptr;

// A codec that replaces the buffer of a locked image would leave the pixel lock on bytes
// the image no longer holds.
#define IMAGE_FAIL_LOCKED_V(m_retval)                                                                      \
	do {                                                                                                   \
		if (unlikely(write_lock.ptr())) {                                                                  \
			report_error(FUNCTION_STR, IMAGE_SOURCE, __LINE__, "Condition \"write_lock.ptr()\" is true."); \
			return m_retval;                                                                               \
		}                                                                                                  \
	} while (0)

Image::Image(const uint8_t *p_data, int p_size) {
	// Without a length a loader could only read as far as the bytes' own structure says.
	if (!p_data || p_size <= 0) {
		report_error(FUNCTION_STR, IMAGE_SOURCE, __LINE__, "Condition \"!p_data || p_size <= 0\" is true.");
		return;
	}
	if (_png_mem_loader_func) {
		copy_internals_from(_png_mem_loader_func(p_data, p_size));
	}
	if (is_empty() && _jpg_mem_loader_func) {
		copy_internals_from(_jpg_mem_loader_func(p_data, p_size));
	}
}

Error Image::load(const String &p_path) {
	IMAGE_FAIL_LOCKED_V(ERR_LOCKED);
	// The loader fills a handle; this image takes what it leaves there. A handle of its
	// own spares images that no handle holds from being freed with it.
	Ref<Image> target;
	target.create_new();
	target->_copy_internals_from(*this);
	const Error err = ImageLoader::load_image(p_path, target);
	_copy_internals_from(*target);
	return err;
}

Error Image::_load_from_buffer(const PoolVector<uint8_t> &p_array, MemLoaderFunc p_loader) {
	const int buffer_size = p_array.size();
	IMAGE_FAIL_COND_V(buffer_size == 0, ERR_INVALID_PARAMETER);
	IMAGE_FAIL_COND_V(!p_loader, ERR_INVALID_PARAMETER);
	IMAGE_FAIL_LOCKED_V(ERR_LOCKED);

	PoolVector<uint8_t>::Read r = p_array.read();
	Ref<Image> image = p_loader(r.ptr(), buffer_size);
	IMAGE_FAIL_COND_V(!image.is_valid(), ERR_PARSE_ERROR);
	_copy_internals_from(*image);
	return OK;
}

Error Image::load_png_from_buffer(const PoolVector<uint8_t> &p_array) {
	return _load_from_buffer(p_array, _png_mem_loader_func);
}

Error Image::load_jpg_from_buffer(const PoolVector<uint8_t> &p_array) {
	return _load_from_buffer(p_array, _jpg_mem_loader_func);
}

Error Image::load_webp_from_buffer(const PoolVector<uint8_t> &p_array) {
	return _load_from_buffer(p_array, _webp_mem_loader_func);
}

Error Image::load_tga_from_buffer(const PoolVector<uint8_t> &p_array) {
	if (!_tga_mem_loader_func) {
		report_error(FUNCTION_STR, IMAGE_SOURCE, __LINE__, "Parameter \"_tga_mem_loader_func\" is null.");
		return ERR_UNAVAILABLE;
	}
	return _load_from_buffer(p_array, _tga_mem_loader_func);
}

Error Image::load_bmp_from_buffer(const PoolVector<uint8_t> &p_array) {
	if (!_bmp_mem_loader_func) {
		report_error(FUNCTION_STR, IMAGE_SOURCE, __LINE__, "Parameter \"_bmp_mem_loader_func\" is null.");
		return ERR_UNAVAILABLE;
	}
	return _load_from_buffer(p_array, _bmp_mem_loader_func);
}

// The savers read the image through a handle; a second holder of the same bytes serves,
// whether or not a handle holds this image.
Ref<Image> Image::_shared_handle() const {
	Ref<Image> handle;
	handle.create_new();
	handle->_copy_internals_from(*this);
	return handle;
}

Error Image::save_png(const String &p_path) const {
	if (!_png_saver_func) {
		return ERR_UNAVAILABLE;
	}
	return _png_saver_func(p_path, _shared_handle());
}

PoolVector<uint8_t> Image::save_png_to_buffer() const {
	if (!_png_buffer_saver_func) {
		return PoolVector<uint8_t>();
	}
	return _png_buffer_saver_func(_shared_handle());
}

Error Image::save_exr(const String &p_path, bool p_grayscale) const {
	// No EXR writer exists: nothing is written anywhere.
	(void)p_path;
	(void)p_grayscale;
	return ERR_UNAVAILABLE;
}

Error Image::compress(CompressMode p_mode, CompressSource p_source, float p_lossy_quality) {
	IMAGE_FAIL_COND_V(unsigned(p_mode) > COMPRESS_BPTC, ERR_INVALID_PARAMETER);
	switch (p_mode) {
		case COMPRESS_S3TC:
			IMAGE_FAIL_COND_V(!_image_compress_bc_func, ERR_UNAVAILABLE);
			break;
		case COMPRESS_PVRTC2:
			IMAGE_FAIL_COND_V(!_image_compress_pvrtc2_func, ERR_UNAVAILABLE);
			break;
		case COMPRESS_PVRTC4:
			IMAGE_FAIL_COND_V(!_image_compress_pvrtc4_func, ERR_UNAVAILABLE);
			break;
		case COMPRESS_ETC:
			IMAGE_FAIL_COND_V(!_image_compress_etc1_func, ERR_UNAVAILABLE);
			break;
		case COMPRESS_ETC2:
			IMAGE_FAIL_COND_V(!_image_compress_etc2_func, ERR_UNAVAILABLE);
			break;
		case COMPRESS_BPTC:
			IMAGE_FAIL_COND_V(!_image_compress_bptc_func, ERR_UNAVAILABLE);
			break;
	}
	IMAGE_FAIL_LOCKED_V(ERR_LOCKED);
	const bool was_compressed = is_compressed();
	switch (p_mode) {
		case COMPRESS_S3TC:
			_image_compress_bc_func(this, p_source, p_lossy_quality);
			break;
		case COMPRESS_PVRTC2:
			_image_compress_pvrtc2_func(this);
			break;
		case COMPRESS_PVRTC4:
			_image_compress_pvrtc4_func(this);
			break;
		case COMPRESS_ETC:
			_image_compress_etc1_func(this, p_source, p_lossy_quality);
			break;
		case COMPRESS_ETC2:
			_image_compress_etc2_func(this, p_source, p_lossy_quality);
			break;
		case COMPRESS_BPTC:
			_image_compress_bptc_func(this, p_source, p_lossy_quality);
			break;
	}
	// A compressor that could not take this image leaves it as it was: that is no success.
	// An image compressed before the call stays so, and that is fine.
	IMAGE_FAIL_COND_V(!was_compressed && !is_compressed(), ERR_UNAVAILABLE);
	return OK;
}

Error Image::decompress() {
	DecompressFunc hook = nullptr;
	if (format >= FORMAT_DXT1 && format <= FORMAT_RGTC_RG) {
		hook = _image_decompress_bc_func;
	} else if (format >= FORMAT_PVRTC2 && format <= FORMAT_PVRTC4A) {
		hook = _image_decompress_pvrtc_func;
	}
	if (!hook) {
		return ERR_UNAVAILABLE;
	}
	IMAGE_FAIL_LOCKED_V(ERR_LOCKED);
	hook(this);
	return OK;
}
