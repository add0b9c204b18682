/*
 * Holds one camera feed's state and moves the images pushed to it into visual-server textures. A
 * feed must be switched on before it takes images: a setter called while it is off drops the image
 * silently. Each setter allocates storage when the size differs from the stored base size, uploads
 * the pixels, and then records in datatype how they are to be read. Texture 0 holds a whole
 * picture or the Y plane, texture 1 only CbCr.
 */
#include "servers/camera/camera_feed.h"

#include "core/class_db.h"
#include "core/print_string.h"
#include "servers/camera_server.h"
#include "servers/visual_server.h"

// Index 0 serves the RGBA, YCbCr and Y names of CameraServer's FeedImage and index 1 the CbCr
// name, so a caller needs the datatype to know what index 0 holds.
RID CameraFeed::get_texture(int p_which) const {
	if (p_which < 0 || p_which > 1) {
		return RID();
	}
	return texture[p_which];
}

void CameraFeed::set_active(bool p_active) {
	if (p_active == active) {
		return;
	}
	if (p_active) {
		// A device that refuses to start leaves active false, so the next set_active(true) gets
		// past the check above and tries again.
		if (!start_device()) {
			return;
		}
		output_line("Activate " + name);
		active = true;
	} else {
		stop_device();
		output_line("Deactivate " + name);
		active = false;
	}
}

void CameraFeed::_allocate(int p_index, int p_width, int p_height, Image::Format p_format, uint32_t p_flags) {
	VisualServer *vs = VisualServer::get_singleton();
	if (vs) {
		vs->texture_allocate(texture[p_index], p_width, p_height, 0, p_format, VisualServer::TEXTURE_TYPE_2D, p_flags);
	}
}

void CameraFeed::set_RGB_img(const Ref<Image> &p_rgb_img) {
	ERR_FAIL_COND(p_rgb_img.is_null());
	if (!active) {
		return;
	}
	const int new_width = p_rgb_img->get_width();
	const int new_height = p_rgb_img->get_height();
	// The base size starts at 0 by 0, so a first image of 640 by 480 allocates, and later ones of
	// that size only upload.
	if (base_width != new_width || base_height != new_height) {
		base_width = new_width;
		base_height = new_height;
		_allocate(0, new_width, new_height, Image::FORMAT_RGB8, VisualServer::TEXTURE_FLAGS_DEFAULT);
	}
	if (VisualServer::get_singleton()) {
		VisualServer::get_singleton()->texture_set_data(texture[0], p_rgb_img);
	}
	datatype = FEED_RGB;
}

// Packed YCbCr fills three 8-bit channels per pixel, as RGB does, so the storage is the same RGB8
// and only the datatype differs.
void CameraFeed::set_YCbCr_img(const Ref<Image> &p_ycbcr_img) {
	ERR_FAIL_COND(p_ycbcr_img.is_null());
	if (!active) {
		return;
	}
	const int new_width = p_ycbcr_img->get_width();
	const int new_height = p_ycbcr_img->get_height();
	if (base_width != new_width || base_height != new_height) {
		base_width = new_width;
		base_height = new_height;
		_allocate(0, new_width, new_height, Image::FORMAT_RGB8, VisualServer::TEXTURE_FLAGS_DEFAULT);
	}
	if (VisualServer::get_singleton()) {
		VisualServer::get_singleton()->texture_set_data(texture[0], p_ycbcr_img);
	}
	datatype = FEED_YCBCR;
}

void CameraFeed::set_YCbCr_imgs(const Ref<Image> &p_y_img, const Ref<Image> &p_cbcr_img) {
	ERR_FAIL_COND(p_y_img.is_null());
	ERR_FAIL_COND(p_cbcr_img.is_null());
	if (!active) {
		return;
	}
	// Only the Y plane's size is compared: the CbCr plane follows it.
	const int new_y_width = p_y_img->get_width();
	const int new_y_height = p_y_img->get_height();
	if (base_width != new_y_width || base_height != new_y_height) {
		base_width = new_y_width;
		base_height = new_y_height;
		// Y takes one byte per pixel and CbCr two, each plane at its own size. With Y at 640 by
		// 480 and CbCr at 320 by 240 that is 307200 + 153600 = 460800 bytes, against 921600 for
		// full-size RGB8.
		_allocate(0, new_y_width, new_y_height, Image::FORMAT_R8, VisualServer::TEXTURE_FLAG_USED_FOR_STREAMING);
		_allocate(1, p_cbcr_img->get_width(), p_cbcr_img->get_height(), Image::FORMAT_RG8, VisualServer::TEXTURE_FLAG_USED_FOR_STREAMING);
	}
	if (VisualServer::get_singleton()) {
		VisualServer::get_singleton()->texture_set_data(texture[0], p_y_img);
		VisualServer::get_singleton()->texture_set_data(texture[1], p_cbcr_img);
	}
	datatype = FEED_YCBCR_SEP;
}

void CameraFeed::allocate_texture(int p_width, int p_height, int p_format, int p_texture_type, int p_data_type) {
	// A driver's numbers go straight to the visual server: keep them to sizes and formats
	// it can hold.
	ERR_FAIL_COND(p_width < 1 || p_width > MAX_TEXTURE_SIZE || p_height < 1 || p_height > MAX_TEXTURE_SIZE);
	// FORMAT_MAX itself is refused. A failed check leaves the size, texture and datatype as they
	// were.
	ERR_FAIL_COND(p_format < 0 || p_format >= Image::FORMAT_MAX);
	if (base_width != p_width || base_height != p_height) {
		base_width = p_width;
		base_height = p_height;
		VisualServer *vs = VisualServer::get_singleton();
		if (vs) {
			vs->texture_allocate(texture[0], p_width, p_height, 0, Image::Format(p_format), VisualServer::TextureType(p_texture_type),
					VisualServer::TEXTURE_FLAGS_DEFAULT);
		}
	}
	datatype = FeedDataType(p_data_type);
}

void CameraFeed::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_id", &CameraFeed::get_id);
	ClassDB::bind_method("get_name", &CameraFeed::get_name);
	ClassDB::bind_method("_set_name", &CameraFeed::set_name);
	ClassDB::bind_method("is_active", &CameraFeed::is_active);
	ClassDB::bind_method("set_active", &CameraFeed::set_active);
	ClassDB::bind_method("get_position", &CameraFeed::get_position);
	ClassDB::bind_method("_set_position", &CameraFeed::set_position);
	ClassDB::bind_method("get_transform", &CameraFeed::get_transform);
	ClassDB::bind_method("set_transform", &CameraFeed::set_transform);
	ClassDB::bind_method("_set_RGB_img", &CameraFeed::set_RGB_img);
	ClassDB::bind_method("_set_YCbCr_img", &CameraFeed::set_YCbCr_img);
	ClassDB::bind_method("_set_YCbCr_imgs", &CameraFeed::set_YCbCr_imgs);
	ClassDB::bind_method("_allocate_texture", &CameraFeed::allocate_texture);

	ClassDB::add_property_group(cls, "Feed", "feed_");
	// Writing this property runs set_active, so it still reads false after true was written if the
	// device did not start.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "feed_is_active"), "set_active", "is_active");
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM2D, "feed_transform"), "set_transform", "get_transform");

	ClassDB::bind_integer_constant(cls, "FeedDataType", "FEED_NOIMAGE", FEED_NOIMAGE);
	ClassDB::bind_integer_constant(cls, "FeedDataType", "FEED_RGB", FEED_RGB);
	ClassDB::bind_integer_constant(cls, "FeedDataType", "FEED_YCBCR", FEED_YCBCR);
	ClassDB::bind_integer_constant(cls, "FeedDataType", "FEED_YCBCR_SEP", FEED_YCBCR_SEP);
	ClassDB::bind_integer_constant(cls, "FeedPosition", "FEED_UNSPECIFIED", FEED_UNSPECIFIED);
	ClassDB::bind_integer_constant(cls, "FeedPosition", "FEED_FRONT", FEED_FRONT);
	ClassDB::bind_integer_constant(cls, "FeedPosition", "FEED_BACK", FEED_BACK);
}

CameraFeed::CameraFeed() {
	CameraServer *camera_server = CameraServer::get_singleton();
	// get_free_id looks at listed feeds alone: with 1 and 3 listed this takes 2, and so does a
	// second feed made before this one is added. The id may therefore still change in add_feed.
	id = camera_server ? camera_server->get_free_id() : 1;
	VisualServer *vs = VisualServer::get_singleton();
	if (vs) {
		texture[0] = vs->texture_create();
		texture[1] = vs->texture_create();
	}
}

CameraFeed::~CameraFeed() {
	VisualServer *vs = VisualServer::get_singleton();
	if (vs) {
		for (int i = 0; i < 2; i++) {
			// A feed made while there was no visual server holds invalid RIDs, which are skipped.
			if (texture[i].is_valid()) {
				vs->free(texture[i]);
			}
		}
	}
}
