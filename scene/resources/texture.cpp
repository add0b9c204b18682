#include "scene/resources/texture.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "servers/visual_server.h"

void Texture::register_methods() {
	ClassDB::bind_method("get_width", &Texture::get_width);
	ClassDB::bind_method("get_height", &Texture::get_height);
	ClassDB::bind_method("get_size", &Texture::get_size);
	ClassDB::bind_method("set_flags", &Texture::set_flags);
	ClassDB::bind_method("get_flags", &Texture::get_flags);
	ClassDB::bind_method("get_data", &Texture::get_data);
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "flags"), "set_flags", "get_flags");
}

Size2 Texture::get_size() const {
	return Size2(get_width(), get_height());
}

void ImageTexture::register_methods() {
	ClassDB::bind_method("create_from_image", &ImageTexture::create_from_image, int(FLAGS_DEFAULT));
}

void ImageTexture::create_from_image(const Ref<Image> &p_image, uint32_t p_flags) {
	ERR_FAIL_COND(p_image.is_null());
	VisualServer *vs = VisualServer::get_singleton();
	ERR_FAIL_NULL(vs);
	w = p_image->get_width();
	h = p_image->get_height();
	format = p_image->get_format();
	flags = p_flags;
	vs->texture_allocate(texture, w, h, 0, format, VisualServer::TEXTURE_TYPE_2D, flags);
	vs->texture_set_data(texture, p_image);
}

void ImageTexture::set_flags(uint32_t p_flags) {
	flags = p_flags;
	if (VisualServer::get_singleton()) {
		VisualServer::get_singleton()->texture_set_flags(texture, flags);
	}
}

Ref<Image> ImageTexture::get_data() const {
	if (!VisualServer::get_singleton() || !texture.is_valid()) {
		return Ref<Image>();
	}
	return VisualServer::get_singleton()->texture_get_data(texture);
}

ImageTexture::ImageTexture() {
	if (VisualServer::get_singleton()) {
		texture = VisualServer::get_singleton()->texture_create();
	}
}

ImageTexture::~ImageTexture() {
	if (texture.is_valid() && VisualServer::get_singleton()) {
		VisualServer::get_singleton()->free(texture);
	}
}
