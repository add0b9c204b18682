/*
 * Encodes an ImageTexture or a bare image with image_to_png, then writes the bytes to a path or
 * returns them in an array. Saving a resource takes the image out of the texture and goes on
 * through save_image, the same static function the constructor gives to Image's hooks.
 */
#include "drivers/png/resource_saver_png.h"

#include "core/error_macros.h"
#include "core/os/file_access.h"
#include "drivers/png/png_driver_common.h"

namespace {

// The texture classes live above the drivers: an ImageTexture is reached through the
// methods every script sees.
class TextureHandle {
	Ref<Resource> resource;

public:
	// Null and resources of other classes leave the handle empty, so one is_valid test covers
	// both. The getters use the reference unchecked and need that test first.
	explicit TextureHandle(const Ref<Resource> &p_resource) {
		if (p_resource.is_valid() && p_resource->is_class("ImageTexture")) {
			resource = p_resource;
		}
	}
	bool is_valid() const { return resource.is_valid(); }
	int get_width() const { return resource->call("get_width"); }
	Ref<Image> get_data() const { return Ref<Image>::from_variant(resource->call("get_data")); }
	const TextureHandle *operator->() const { return this; }
};

} // namespace

Error ResourceSaverPNG::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	(void)p_flags;
	const TextureHandle texture(p_resource);
	ERR_FAIL_COND_V(!texture.is_valid(), ERR_INVALID_PARAMETER);
	// A texture of width 0 is refused before its image is fetched.
	ERR_FAIL_COND_V(!texture->get_width(), ERR_INVALID_PARAMETER);

	const Ref<Image> img = texture->get_data();
	return save_image(p_path, img);
}

bool ResourceSaverPNG::recognize(const Ref<Resource> &p_resource) const {
	return TextureHandle(p_resource).is_valid();
}

void ResourceSaverPNG::get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const {
	if (TextureHandle(p_resource).is_valid()) {
		p_extensions->push_back("png");
	}
}

Error ResourceSaverPNG::save_image(const String &p_path, const Ref<Image> &p_img) {
	PoolVector<uint8_t> buffer;
	// Encoded in memory before the path is opened for writing, so an image that cannot be encoded
	// leaves an existing file as it was.
	Error err = image_to_png(p_img, buffer);
	ERR_FAIL_COND_V(err, err);
	FileAccess *file = FileAccess::open(p_path, FileAccess::WRITE, &err);
	ERR_FAIL_COND_V(err, err);

	{
		PoolVector<uint8_t>::Read reader = buffer.read();
		file->store_buffer(reader.ptr(), uint64_t(buffer.size()));
	}
	// An end-of-file state does not count as a failed write; any other error becomes
	// ERR_CANT_CREATE, whatever its cause.
	if (file->get_error() != OK && file->get_error() != ERR_FILE_EOF) {
		free_object(file);
		return ERR_CANT_CREATE;
	}

	file->close();
	free_object(file);
	return OK;
}

PoolVector<uint8_t> ResourceSaverPNG::save_image_to_buffer(const Ref<Image> &p_img) {
	PoolVector<uint8_t> buffer;
	Error err = image_to_png(p_img, buffer);
	ERR_FAIL_COND_V(err, PoolVector<uint8_t>());
	return buffer;
}

ResourceSaverPNG::ResourceSaverPNG() {
	Image::_png_saver_func = &save_image;
	Image::_png_buffer_saver_func = &save_image_to_buffer;
}
