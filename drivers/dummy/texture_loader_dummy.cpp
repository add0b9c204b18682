#include "drivers/dummy/texture_loader_dummy.h"

#include "core/class_db.h"
#include "core/pool_arrays.h"
#include "scene/resources/texture.h"

// DDS and PVR files included: the headless platform registers this loader before the
// modules register theirs, so in the headless runtime these files too load as the
// placeholder, as every other image file does.
static const char *const dummy_texture_extensions[] = {
	"bmp", "dds", "exr", "jpeg", "jpg", "hdr", "pkm", "png", "pvr", "svg", "svgz", "tga", "webp"
};

Ref<Resource> ResourceFormatDummyTexture::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_path;
	(void)p_original_path;
	PoolVector<uint8_t> data;
	data.resize(8 * 8 * 3);
	{
		PoolVector<uint8_t>::Write w = data.write();
		memset(w.ptr(), 0, 8 * 8 * 3);
	}
	Ref<Image> image;
	image.create_new();
	image->create(8, 8, false, Image::FORMAT_RGB8, data);

	Ref<ImageTexture> texture;
	texture.create_new();
	texture->create_from_image(image, Texture::FLAGS_DEFAULT);
	if (r_error) {
		*r_error = OK;
	}
	return texture;
}

void ResourceFormatDummyTexture::get_recognized_extensions(List<String> *p_extensions) const {
	for (const char *extension : dummy_texture_extensions) {
		p_extensions->push_back(extension);
	}
}

bool ResourceFormatDummyTexture::handles_type(const String &p_type) const {
	// An unknown name is simply not a texture; the registry would report it.
	return ClassDB::class_exists(p_type) && ClassDB::is_parent_class(p_type, "Texture");
}

String ResourceFormatDummyTexture::get_resource_type(const String &p_path) const {
	const String extension = p_path.get_extension().to_lower();
	for (const char *known : dummy_texture_extensions) {
		if (extension == known) {
			return "ImageTexture";
		}
	}
	return String();
}
