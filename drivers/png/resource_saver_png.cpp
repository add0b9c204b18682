#include "drivers/png/resource_saver_png.h"

#include "core/error_macros.h"
#include "core/os/file_access.h"
#include "drivers/png/png_driver_common.h"

// The texture classes live above the drivers: a texture is reached through the methods
// every script sees.
static bool is_image_texture(const Ref<Resource> &p_resource) {
	return p_resource.is_valid() && p_resource->is_class("ImageTexture");
}

Error ResourceSaverPNG::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	(void)p_flags;
	const Ref<Resource> texture = is_image_texture(p_resource) ? p_resource : Ref<Resource>();
	ERR_FAIL_COND_V(!texture.is_valid(), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!texture->call("get_width").operator int(), ERR_INVALID_PARAMETER);

	const Ref<Image> img = Ref<Image>::from_variant(texture->call("get_data"));
	return save_image(p_path, img);
}

bool ResourceSaverPNG::recognize(const Ref<Resource> &p_resource) const {
	return is_image_texture(p_resource);
}

void ResourceSaverPNG::get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const {
	if (is_image_texture(p_resource)) {
		p_extensions->push_back("png");
	}
}

Error ResourceSaverPNG::save_image(const String &p_path, const Ref<Image> &p_img) {
	PoolVector<uint8_t> buffer;
	Error err = image_to_png(p_img, buffer);
	ERR_FAIL_COND_V(err, err);
	FileAccess *file = FileAccess::open(p_path, FileAccess::WRITE, &err);
	ERR_FAIL_COND_V(err, err);

	{
		PoolVector<uint8_t>::Read reader = buffer.read();
		file->store_buffer(reader.ptr(), uint64_t(buffer.size()));
	}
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
