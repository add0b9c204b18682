/*
 * Gives drawable images one interface over the visual server: some textures own a server texture
 * and send pixels to it, others draw through textures they refer to. Pixels arrive from an Image
 * or from a file, and the file readers decode everything before the object or the server is
 * changed. Textures that show others refuse a link leading back to themselves, because size, alpha
 * and drawing calls are passed along those links. Opacity is answered from an alpha mask that is
 * built on first use and dropped when pixels or size change. Server calls follow a null test, so
 * objects can be made without a server.
 */
#include "scene/resources/texture.h"

#include <cmath>
#include <cstring>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/io/image_loader.h"
#include "core/os/os.h"
#include "core/set.h"
#include "servers/camera_server.h"
#include "servers/visual_server.h"

namespace {

// The result can be null, so callers test it before use. The destructors test it too: a texture
// handle made earlier does not prove that the server is still there.
VisualServer *vs() {
	return VisualServer::get_singleton();
}

// Float to int toward zero, held to the int range (NaN: 0).
int truncate_int(float p_value) {
	if (std::isnan(p_value)) {
		return 0;
	}
	// A cast of a float outside the int range is undefined in C++, so both ends are caught first.
	// INT32_MAX has no exact float, its nearest float being 2147483648, which is why the upper
	// test uses that value with >=. Inside the range the cast drops the fraction: -1.7 gives -1.
	if (p_value <= -2147483648.0f) {
		return INT32_MIN;
	}
	if (p_value >= 2147483648.0f) {
		return INT32_MAX;
	}
	return int(p_value);
}

// Compares exactly, without a tolerance, so the setters that use it keep and announce even the
// smallest change. A NaN never equals itself, so a rect holding one counts as changed at every
// call.
bool rect_equal(const Rect2 &p_a, const Rect2 &p_b) {
	return p_a.position.x == p_b.position.x && p_a.position.y == p_b.position.y && p_a.size.x == p_b.size.x && p_a.size.y == p_b.size.y;
}

} // namespace

// ---- Texture ----

void Texture::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_width", &Texture::get_width);
	ClassDB::bind_method("get_height", &Texture::get_height);
	ClassDB::bind_method("get_size", &Texture::get_size);
	ClassDB::bind_method("has_alpha", &Texture::has_alpha);
	ClassDB::bind_method("set_flags", &Texture::set_flags);
	ClassDB::bind_method("get_flags", &Texture::get_flags);
	// The defaults belong to the last parameters: white modulation, no transposing and no normal
	// map. In draw_rect the tile argument comes before them and therefore has to be passed by the
	// caller.
	ClassDB::bind_method("draw", &Texture::draw, Color(1, 1, 1, 1), false, Ref<Texture>());
	ClassDB::bind_method("draw_rect", &Texture::draw_rect, Color(1, 1, 1, 1), false, Ref<Texture>());
	ClassDB::bind_method("draw_rect_region", &Texture::draw_rect_region, Color(1, 1, 1, 1), false, Ref<Texture>(), true);
	ClassDB::bind_method("get_data", &Texture::get_data);

	ClassDB::add_property_group(cls, "Flags", "");
	// The names stand in the same order as the flag constants bound further down; a flag inserted
	// in one list needs the same place in the other.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "flags", PROPERTY_HINT_FLAGS,
					"Mipmaps,Repeat,Filter,Anisotropic Linear,Convert to Linear,Mirrored Repeat,Video Surface"),
			"set_flags", "get_flags");
	ClassDB::add_property_group(cls, "", "");

	ClassDB::bind_integer_constant(cls, StringName(), "FLAGS_DEFAULT", FLAGS_DEFAULT);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_MIPMAPS", FLAG_MIPMAPS);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_REPEAT", FLAG_REPEAT);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_FILTER", FLAG_FILTER);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_ANISOTROPIC_FILTER", FLAG_ANISOTROPIC_FILTER);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_CONVERT_TO_LINEAR", FLAG_CONVERT_TO_LINEAR);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_MIRRORED_REPEAT", FLAG_MIRRORED_REPEAT);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_VIDEO_SURFACE", FLAG_VIDEO_SURFACE);
}

// Built from the width and height the concrete texture reports, so an atlas region or an animated
// frame gives its own size here without overriding this method.
Size2 Texture::get_size() const {
	return Size2(float(get_width()), float(get_height()));
}

// The answer for textures that do not look at their pixels: every point counts as solid. Classes
// with an alpha mask, or with other textures behind them, override it.
bool Texture::is_pixel_opaque(int p_x, int p_y) const {
	(void)p_x;
	(void)p_y;
	return true;
}

// Draws at the texture's own size, without tiling. The subclasses that return early for an empty
// texture end up here otherwise.
void Texture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map) const {
	ERR_FAIL_NULL(vs());
	vs()->canvas_item_add_texture_rect(p_canvas_item, Rect2(p_pos, get_size()), get_rid(), false, p_modulate, p_transpose, normal_map_rid(p_normal_map));
}

void Texture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map) const {
	ERR_FAIL_NULL(vs());
	vs()->canvas_item_add_texture_rect(p_canvas_item, p_rect, get_rid(), p_tile, p_modulate, p_transpose, normal_map_rid(p_normal_map));
}

void Texture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose,
		const Ref<Texture> &p_normal_map, bool p_clip_uv) const {
	ERR_FAIL_NULL(vs());
	vs()->canvas_item_add_texture_rect_region(p_canvas_item, p_rect, get_rid(), p_src_rect, p_modulate, p_transpose, normal_map_rid(p_normal_map), p_clip_uv);
}

// A plain texture fills its whole rectangle, so both rects pass through unchanged. AtlasTexture
// overrides this to clip and shift them, and can return false when nothing is left to draw.
bool Texture::map_rect_region(const Rect2 &p_rect, const Rect2 &p_src_rect, Rect2 &r_rect, Rect2 &r_src_rect) const {
	r_rect = p_rect;
	r_src_rect = p_src_rect;
	return true;
}

// The caller owns the mask and passes its reported size, which may differ from the size of the
// pixels after an override. While there is no image to read, the mask stays null, the answer is
// true, and the next call tries again. Whoever changes the pixels must drop the mask, since
// nothing here notices that it is out of date.
bool Texture::_alpha_cache_opaque(Ref<BitMap> &r_cache, int p_width, int p_height, int p_x, int p_y) const {
	if (r_cache.is_null()) {
		Ref<Image> img = get_data();
		if (img.is_valid()) {
			if (img->is_compressed()) {
				// On a copy: the texture's own image stays as it is.
				img = img->duplicate();
				img->decompress();
			}
			r_cache.create_new();
			// The second argument is the alpha threshold, so faint pixels near full transparency
			// are not meant to count as solid.
			r_cache->create_from_image_alpha(img, 0.1f);
		}
	}
	if (r_cache.is_null()) {
		return true;
	}
	const Size2 size = r_cache->get_size();
	const int aw = int(size.width);
	const int ah = int(size.height);
	// An empty mask, or a texture that reports no size, has nothing to look up.
	if (aw == 0 || ah == 0 || p_width == 0 || p_height == 0) {
		return true;
	}
	// Scales from the reported size to the mask size. With a mask 256 wide and a texture reported
	// as 128 wide, x 64 looks up column 64 * 256 / 128 = 128. The product is 64-bit because an int
	// would overflow: 1000000 * 4096 is already past its range.
	int64_t x = int64_t(p_x) * aw / p_width;
	int64_t y = int64_t(p_y) * ah / p_height;
	// Points outside the texture take the nearest edge pixel: with a mask 256 wide, -5 becomes 0
	// and 300 becomes 255. This keeps get_bit inside the mask.
	x = x < 0 ? 0 : (x > aw - 1 ? aw - 1 : x);
	y = y < 0 ? 0 : (y > ah - 1 ? ah - 1 : y);
	return r_cache->get_bit(Point2(float(x), float(y)));
}

// Tells whether linking to p_texture would close a loop. If A shows B and B is asked to show A,
// the walk starts at A, reaches B, which is this object, and returns true. Setters must ask before
// they store the link. A null texture leads nowhere, so clearing a link passes.
bool Texture::_would_show_itself(const Ref<Texture> &p_texture) const {
	if (p_texture.is_null()) {
		return false;
	}
	// Every texture reached from the new one, each once; the chains are kept free of
	// cycles by this test, so the walk ends.
	Set<const Texture *> seen;
	// Used as a stack: the last entry is taken off, and the textures it shows are put on. An
	// explicit stack keeps long chains from using up call depth.
	Vector<const Texture *> pending;
	pending.push_back(p_texture.ptr());
	while (pending.size()) {
		const Texture *t = pending[pending.size() - 1];
		pending.resize(pending.size() - 1);
		if (t == this) {
			return true;
		}
		// Two paths can lead to the same texture, such as several frames cut from one atlas; its
		// links need following once.
		if (seen.has(t)) {
			continue;
		}
		seen.insert(t);
		t->_get_shown_textures(pending);
	}
	return false;
}

// ---- ImageTexture ----

void ImageTexture::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("create", &ImageTexture::create, int(FLAGS_DEFAULT));
	ClassDB::bind_method("create_from_image", &ImageTexture::create_from_image, int(FLAGS_DEFAULT));
	ClassDB::bind_method("get_format", &ImageTexture::get_format);
	ClassDB::bind_method("load", &ImageTexture::load);
	ClassDB::bind_method("set_data", &ImageTexture::set_data);
	ClassDB::bind_method("set_storage", &ImageTexture::set_storage);
	ClassDB::bind_method("get_storage", &ImageTexture::get_storage);
	ClassDB::bind_method("set_lossy_storage_quality", &ImageTexture::set_lossy_storage_quality);
	ClassDB::bind_method("get_lossy_storage_quality", &ImageTexture::get_lossy_storage_quality);
	ClassDB::bind_method("set_size_override", &ImageTexture::set_size_override);
	ClassDB::bind_method("_reload_hook", &ImageTexture::_reload_hook);

	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "storage", PROPERTY_HINT_ENUM, "Uncompressed,Compress Lossy,Compress Lossless"),
			"set_storage", "get_storage");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "lossy_quality", PROPERTY_HINT_RANGE, "0.0,1.0,0.01"),
			"set_lossy_storage_quality", "get_lossy_storage_quality");

	ClassDB::bind_integer_constant(cls, StringName(), "STORAGE_RAW", STORAGE_RAW);
	ClassDB::bind_integer_constant(cls, StringName(), "STORAGE_COMPRESS_LOSSY", STORAGE_COMPRESS_LOSSY);
	ClassDB::bind_integer_constant(cls, StringName(), "STORAGE_COMPRESS_LOSSLESS", STORAGE_COMPRESS_LOSSLESS);
}

// Handles the properties listed in _get_property_list, plus "_data", which carries a whole texture
// in one dictionary. Returning true means that the name was recognised, even when the value was
// refused.
bool ImageTexture::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (name == "image") {
		// Uses the flags held at this moment, so flags set before the image take effect when the
		// server texture is allocated.
		create_from_image(Ref<Image>::from_variant(p_value), flags);
	} else if (name == "flags") {
		// Before there is a size the flags are only remembered. The product is taken in 64 bits so
		// that two large sides cannot overflow to a false zero.
		if (int64_t(w) * h == 0) {
			flags = uint32_t(int(p_value));
		} else {
			set_flags(uint32_t(int(p_value)));
		}
	} else if (name == "size") {
		const Size2 size = p_value;
		// Takes both sides as given, zero included. This differs from set_size_override, where a
		// zero side keeps its old value.
		w = truncate_int(size.width);
		h = truncate_int(size.height);
		alpha_cache.unref();
		if (vs()) {
			vs()->texture_set_size_override(texture, w, h, 0);
		}
	} else if (name == "_data") {
		const Dictionary d = p_value;
		Ref<Image> img = Ref<Image>::from_variant(d.get("image", Variant()));
		ERR_FAIL_COND_V(!img.is_valid(), true);
		// The order matters: create_from_image sets the size from the pixels, and the stored size
		// override is applied last so that it is not overwritten.
		create_from_image(img, uint32_t(int(d.get("flags", Variant()))));
		set_storage(int(d.get("storage", Variant())));
		set_lossy_storage_quality(float(d.get("lossy_quality", Variant())));
		set_size_override(d.get("size", Variant()));
	} else {
		return false;
	}
	return true;
}

bool ImageTexture::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name == "image") {
		// This asks the server for the pixels, since the object itself keeps no copy of the image.
		r_ret = get_data();
	} else if (name == "flags") {
		r_ret = int(flags);
	} else if (name == "size") {
		r_ret = Size2(float(w), float(h));
	} else if (name == "image_data") {
		// Accepted, nothing to give.
	} else {
		return false;
	}
	return true;
}

void ImageTexture::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::INT, "flags", PROPERTY_HINT_FLAGS, "Mipmaps,Repeat,Filter,Anisotropic,sRGB,Mirrored Repeat"));
	// Savers keep the image as a sub-resource of this texture rather than a file of its own.
	p_list->push_back(PropertyInfo(Variant::OBJECT, "image", PROPERTY_HINT_RESOURCE_TYPE, "Image", PROPERTY_USAGE_DEFAULT | (1 << 24)));
	p_list->push_back(PropertyInfo(Variant::VECTOR2, "size", PROPERTY_HINT_NONE, ""));
}

// Reserves server storage of the given size and format without sending pixels. The contents come
// later through set_data.
void ImageTexture::create(int p_width, int p_height, Image::Format p_format, uint32_t p_flags) {
	flags = p_flags;
	if (vs()) {
		vs()->texture_allocate(texture, p_width, p_height, 0, p_format, VisualServer::TEXTURE_TYPE_2D, p_flags);
	}
	format = p_format;
	w = p_width;
	h = p_height;
	// The server's pixels are new: a mask of the old ones would answer for pixels gone.
	alpha_cache.unref();
	emit_changed();
}

// Takes size and format from the image, allocates, and then uploads; the server needs the storage
// before the data. A null or empty image is refused before anything changes, so the former texture
// stays usable.
void ImageTexture::create_from_image(const Ref<Image> &p_image, uint32_t p_flags) {
	ERR_FAIL_COND(p_image.is_null() || p_image->is_empty());
	flags = p_flags;
	w = p_image->get_width();
	h = p_image->get_height();
	format = p_image->get_format();
	if (vs()) {
		vs()->texture_allocate(texture, w, h, 0, format, VisualServer::TEXTURE_TYPE_2D, flags);
		vs()->texture_set_data(texture, p_image);
	}
	alpha_cache.unref();
	// Sent after size, format and mask are up to date, so that a listener asking the texture for
	// them gets the new state.
	emit_changed();
	image_stored = true;
}

// Replaces pixels only: size, format and flags keep their values and nothing is allocated. Storage
// must therefore have been made before, by create or create_from_image.
void ImageTexture::set_data(const Ref<Image> &p_image) {
	ERR_FAIL_COND(p_image.is_null());
	if (vs()) {
		vs()->texture_set_data(texture, p_image);
	}
	emit_changed();
	alpha_cache.unref();
	image_stored = true;
}

// Equal flags cause neither a server call nor a change signal. Without a size the new flags are
// kept but not sent, and the change is not announced.
void ImageTexture::set_flags(uint32_t p_flags) {
	if (p_flags == flags) {
		return;
	}
	flags = p_flags;
	if (w == 0 || h == 0) {
		return;
	}
	if (vs()) {
		vs()->texture_set_flags(texture, flags);
	}
	emit_changed();
}

// Changes the size the texture reports, not its pixels. A zero side keeps the current value: with
// a texture of 64 by 32, an override of (128, 0) gives 128 by 32. The mask is dropped along with
// it and will be built again on demand.
void ImageTexture::set_size_override(const Size2 &p_size) {
	if (p_size.x != 0) {
		w = truncate_int(p_size.x);
	}
	if (p_size.y != 0) {
		h = truncate_int(p_size.y);
	}
	alpha_cache.unref();
	if (vs()) {
		vs()->texture_set_size_override(texture, w, h, 0);
	}
}

// A failed load returns its error and leaves the texture as it was; a successful one resets the
// flags to the defaults.
Error ImageTexture::load(const String &p_path) {
	WARN_DEPRECATED_MSG("");
	Ref<Image> img;
	img.create_new();
	const Error err = img->load(p_path);
	if (err == OK) {
		create_from_image(img, FLAGS_DEFAULT);
	}
	return err;
}

// Reads the image again and sends it into the storage that already exists, leaving size, format
// and flags alone. The method is bound by name in register_methods, so a rename has to be made in
// both places.
void ImageTexture::_reload_hook(const RID &p_hook) {
	(void)p_hook;
	const String path = get_path();
	if (!path.begins_with("res://") || path.find("::") != -1) {
		return;
	}
	Ref<Image> img;
	img.create_new();
	const Error err = ImageLoader::load_image(path, img);
	ERR_FAIL_COND(err != OK);
	if (vs()) {
		vs()->texture_set_data(texture, img);
	}
	alpha_cache.unref();
	emit_changed();
}

// Unlike _reload_hook, this goes through create_from_image, so a file whose size or format has
// changed gets new storage. The flags are carried over because they are not part of the image.
void ImageTexture::reload_from_disk() {
	const String path = ResourceLoader::_path_remap(get_path());
	if (!path.begins_with("res://") || path.find("::") != -1) {
		return;
	}
	const uint32_t saved_flags = get_flags();
	Ref<Image> img;
	img.create_new();
	if (ImageLoader::load_image(path, img) == OK) {
		create_from_image(img, saved_flags);
	} else {
		// The file could not be read as an image, so the general resource reload gets its turn. It
		// may replace the pixels, hence the mask is dropped and the change announced here.
		Resource::reload_from_disk();
		alpha_cache.unref();
		emit_changed();
	}
}

bool ImageTexture::is_pixel_opaque(int p_x, int p_y) const {
	return _alpha_cache_opaque(alpha_cache, w, h, p_x, p_y);
}

// A texture without a size has nothing to draw; otherwise it draws as every texture does.
void ImageTexture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map) const {
	// The OR is zero only when both sides are zero, which is the case for a texture that has not
	// been given an image or a size.
	if ((w | h) == 0) {
		return;
	}
	Texture::draw(p_canvas_item, p_pos, p_modulate, p_transpose, p_normal_map);
}

void ImageTexture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map) const {
	if ((w | h) == 0) {
		return;
	}
	Texture::draw_rect(p_canvas_item, p_rect, p_tile, p_modulate, p_transpose, p_normal_map);
}

void ImageTexture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose,
		const Ref<Texture> &p_normal_map, bool p_clip_uv) const {
	if ((w | h) == 0) {
		return;
	}
	Texture::draw_rect_region(p_canvas_item, p_rect, p_src_rect, p_modulate, p_transpose, p_normal_map, p_clip_uv);
}

// Null until create_from_image or set_data has delivered an image. Storage reserved by create
// alone has no image to hand back.
Ref<Image> ImageTexture::get_data() const {
	if (!image_stored || !vs()) {
		return Ref<Image>();
	}
	return vs()->texture_get_data(texture);
}

// The server is told the path as well, next to the resource's own bookkeeping, so the two stay in
// step.
void ImageTexture::set_path(const String &p_path, bool p_take_over) {
	if (texture.is_valid() && vs()) {
		vs()->texture_set_path(texture, p_path);
	}
	Resource::set_path(p_path, p_take_over);
}

ImageTexture::ImageTexture() {
	if (vs()) {
		texture = vs()->texture_create();
	}
}

// The server texture belongs to this object, so it is released here. Its RID must not be used by
// others after that.
ImageTexture::~ImageTexture() {
	if (texture.is_valid() && vs()) {
		vs()->free(texture);
	}
	alpha_cache.unref();
}

// ---- StreamTexture ----

void StreamTexture::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("load", &StreamTexture::load);
	ClassDB::bind_method("get_load_path", &StreamTexture::get_load_path);
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "load_path", PROPERTY_HINT_FILE, "*.stex"), "load", "get_load_path");
}

// The flags come from the loaded file, so their property is taken out of the editor while its
// other uses remain.
void StreamTexture::validate_property(PropertyInfo &p_property) const {
	if (p_property.name == "flags") {
		p_property.usage = PROPERTY_USAGE_NOEDITOR;
	}
	Texture::validate_property(p_property);
}

namespace {

// Closes the file when the read ends, on every path.
struct FileCloser {
	// The file must not be null, since the destructor uses it without a test. After a reader with
	// this guard returns, the file object is gone and the caller must not touch it.
	FileAccess *file;
	~FileCloser() {
		file->close();
		free_object(file);
	}
};

// Reads p_size bytes that the file must still hold; nothing is allocated for a size
// beyond the bytes left.
Error read_file_block(FileAccess *p_file, uint64_t p_file_length, uint64_t p_size, PoolVector<uint8_t> &r_bytes) {
	const uint64_t position = p_file->get_position();
	// A position past the end would make the unsigned subtraction wrap to a huge number, so that
	// case counts as no bytes left.
	const uint64_t left = p_file_length > position ? p_file_length - position : 0;
	// Sizes from 2^31 up do not fit the int that resize takes. Testing against the bytes left also
	// stops a small damaged file from asking for a huge buffer.
	ERR_FAIL_COND_V(p_size >= (1u << 31) || p_size > left, ERR_FILE_CORRUPT);
	ERR_FAIL_COND_V(r_bytes.resize(int(p_size)) != OK, ERR_FILE_CORRUPT);
	// A size of zero succeeds with an empty array; there is nothing to lock or read.
	if (p_size) {
		PoolVector<uint8_t>::Write wr = r_bytes.write();
		ERR_FAIL_COND_V(p_file->get_buffer(wr.ptr(), p_size) != p_size, ERR_FILE_CORRUPT);
	}
	return OK;
}

// One packed picture block of p_size bytes, decoded; an error unless it gives pixels.
Error read_packed_image(FileAccess *p_file, uint64_t p_file_length, uint32_t p_size, Image::UnpackFunc p_unpack, Ref<Image> &r_image) {
	// The function pointer is null when no decoder for this kind of picture has been installed, so
	// the file cannot be used.
	ERR_FAIL_NULL_V(p_unpack, ERR_FILE_CORRUPT);
	PoolVector<uint8_t> pv;
	ERR_FAIL_COND_V(read_file_block(p_file, p_file_length, p_size, pv) != OK, ERR_FILE_CORRUPT);
	// The block has been read in full by now, so a decoding error cannot come from a short read.
	// r_image is written only after the result proved to hold pixels.
	Ref<Image> img = p_unpack(pv);
	ERR_FAIL_COND_V(img.is_null() || img->is_empty(), ERR_FILE_CORRUPT);
	r_image = img;
	return OK;
}

} // namespace

// Reads the header, then either packed pictures or raw pixels. The results are written at the very
// end, so the caller's variables stay untouched on failure. The file is consumed in every case.
Error StreamTexture::_read_file(FileAccess *p_file, int &r_width, int &r_height, uint32_t &r_flags, int &r_custom_width, int &r_custom_height,
		Ref<Image> &r_image) {
	FileCloser closer = { p_file };
	FileAccess *f = p_file;

	uint8_t header[4] = { 0, 0, 0, 0 };
	f->get_buffer(header, 4);
	// The header array starts as zeros, so a file shorter than four bytes cannot match the tag by
	// chance.
	ERR_FAIL_COND_V(header[0] != 'Z' || header[1] != 'V' || header[2] != 'S' || header[3] != 'T', ERR_FILE_CORRUPT);

	// The fields are read in file order: each side is followed by its custom value, then come the
	// flags and the format word. Swapping two of these reads would mix up the sizes without any
	// error.
	const int tw = f->get_16();
	const int tw_custom = f->get_16();
	const int th = f->get_16();
	const int th_custom = f->get_16();
	const uint32_t tex_flags = f->get_32();
	const uint32_t df = f->get_32();
	// Everything past this point is sized by the file: nothing is allocated before the
	// sizes were checked against the limits and the bytes the file really holds.
	ERR_FAIL_COND_V(f->eof_reached(), ERR_FILE_CORRUPT);
	ERR_FAIL_COND_V(tw < 1 || tw > Image::MAX_WIDTH || th < 1 || th > Image::MAX_HEIGHT, ERR_FILE_CORRUPT);

	const uint64_t file_length = f->get_len();
	Ref<Image> image;
	image.create_new();

	// Either bit means that each mipmap level is a separately packed picture. If both are set, the
	// PNG bit decides the decoder.
	if (df & (FORMAT_BIT_PNG | FORMAT_BIT_WEBP)) {
		const uint32_t levels = f->get_32();
		ERR_FAIL_COND_V(f->eof_reached(), ERR_FILE_CORRUPT);
		ERR_FAIL_COND_V(levels < 1 || levels > MAX_LEVELS, ERR_FILE_CORRUPT);
		Image::UnpackFunc unpack = (df & FORMAT_BIT_PNG) ? Image::lossless_unpacker : Image::lossy_unpacker;
		ERR_FAIL_NULL_V(unpack, ERR_FILE_CORRUPT);

		Vector<Ref<Image>> mipmap_images;
		int64_t total_size = 0;
		// The file alternates a size with a block of that many bytes. The first size is read here
		// and the next at the end of each round except the last, so nothing is read past the final
		// block.
		uint32_t size = f->get_32();
		for (uint32_t i = 0; i < levels; i++) {
			ERR_FAIL_COND_V(f->eof_reached(), ERR_FILE_CORRUPT);
			Ref<Image> img;
			ERR_FAIL_COND_V(read_packed_image(f, file_length, size, unpack, img) != OK, ERR_FILE_CORRUPT);
			total_size += img->get_data().size();
			mipmap_images.push_back(img);
			if (i != levels - 1) {
				size = f->get_32();
			}
		}

		// A single picture is used as decoded. Only a chain of several levels has to be joined
		// into one buffer.
		if (mipmap_images.size() == 1) {
			image = mipmap_images[0];
		} else {
			// The sum is kept in 64 bits while adding; it must fit an int before the cast for
			// resize.
			ERR_FAIL_COND_V(total_size > INT32_MAX, ERR_FILE_CORRUPT);
			PoolVector<uint8_t> img_data;
			ERR_FAIL_COND_V(img_data.resize(int(total_size)) != OK, ERR_FILE_CORRUPT);
			{
				// The inner scope ends the write access before img_data is handed to create.
				PoolVector<uint8_t>::Write wr = img_data.write();
				int64_t ofs = 0;
				// Copies the levels one after another, largest first as they stand in the file.
				// For an 8 by 8 picture at four bytes a pixel, level 0 takes bytes 0 to 255 and
				// level 1 starts at 256.
				for (int i = 0; i < mipmap_images.size(); i++) {
					const PoolVector<uint8_t> id = mipmap_images[i]->get_data();
					PoolVector<uint8_t>::Read r = id.read();
					memcpy(&wr[ofs], r.ptr(), size_t(id.size()));
					ofs += id.size();
				}
			}
			// The format comes from the first level, not from the header word, because the decoder
			// decides what a packed picture becomes.
			image->create(tw, th, true, mipmap_images[0]->get_format(), img_data);
			// Levels that do not make the header's chain give no image.
			ERR_FAIL_COND_V(image->is_empty(), ERR_FILE_CORRUPT);
		}
	} else {
		// Without a packing bit the masked part of the word is the number of an image format. It
		// is checked as a number first, since a value outside the enum must not reach the size
		// functions.
		const uint32_t format_number = df & FORMAT_MASK_IMAGE_FORMAT;
		ERR_FAIL_COND_V(format_number >= uint32_t(Image::FORMAT_MAX), ERR_FILE_CORRUPT);
		const Image::Format fmt = Image::Format(format_number);
		const bool mipmaps = df & FORMAT_BIT_HAS_MIPMAPS;
		int64_t size = 0;
		// With mipmaps the size covers the whole chain, otherwise the base level alone. The levels
		// output is needed by the call but not used afterwards.
		if (mipmaps) {
			int levels = 0;
			size = Image::data_size_with_mipmaps_64(tw, th, fmt, levels);
		} else {
			size = Image::level_data_size_64(tw, th, fmt);
		}
		ERR_FAIL_COND_V(size <= 0 || size > INT32_MAX, ERR_FILE_CORRUPT);
		const uint64_t position = f->get_position();
		const uint64_t left = file_length > position ? file_length - position : 0;
		// A file shorter than its pixels is cut off, not a picture with black at the end.
		ERR_FAIL_COND_V(uint64_t(size) > left, ERR_FILE_CORRUPT);
		PoolVector<uint8_t> img_data;
		ERR_FAIL_COND_V(img_data.resize(int(size)) != OK, ERR_FILE_CORRUPT);
		{
			PoolVector<uint8_t>::Write wr = img_data.write();
			ERR_FAIL_COND_V(f->get_buffer(wr.ptr(), uint64_t(size)) != uint64_t(size), ERR_FILE_CORRUPT);
		}
		image->create(tw, th, mipmaps, fmt, img_data);
		ERR_FAIL_COND_V(image->is_empty(), ERR_FILE_CORRUPT);
	}

	// Every check has passed; from here on nothing can fail.
	r_width = tw;
	r_height = th;
	r_custom_width = tw_custom;
	r_custom_height = th_custom;
	r_flags = tex_flags;
	r_image = image;
	return OK;
}

// Opens the file and hands it over. load_from_file frees it through its reader, so closing it here
// as well would release it twice.
Error StreamTexture::load(const String &p_path) {
	alpha_cache.unref();
	Error err = OK;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	ERR_FAIL_COND_V(!f, ERR_CANT_OPEN);
	return load_from_file(f, p_path);
}

// Takes over the file, which is gone when this returns. Everything is decoded before the server or
// a member other than the mask changes, so a damaged file leaves the former picture in place.
Error StreamTexture::load_from_file(FileAccess *p_file, const String &p_path) {
	alpha_cache.unref();
	ERR_FAIL_NULL_V(p_file, ERR_CANT_OPEN);
	int lw = 0;
	int lh = 0;
	int lwc = 0;
	int lhc = 0;
	uint32_t lflags = 0;
	Ref<Image> image;
	const Error err = _read_file(p_file, lw, lh, lflags, lwc, lhc, image);
	if (err != OK) {
		return err;
	}

	if (vs()) {
		// A resource with a path of its own has already given it to the server through set_path.
		// Only a nameless one is labelled with the file's path.
		if (get_path().empty()) {
			vs()->texture_set_path(texture, p_path);
		}
		// Storage follows the size and format of the decoded image; the size reported to users is
		// set separately below.
		vs()->texture_allocate(texture, image->get_width(), image->get_height(), 0, image->get_format(), VisualServer::TEXTURE_TYPE_2D, lflags);
		vs()->texture_set_data(texture, image);
		if (lwc || lhc) {
			vs()->texture_set_size_override(texture, lwc, lhc, 0);
		}
	}
	// A custom side of zero means that there is none. With a real size of 512 by 256 and a custom
	// pair of (1024, 0), the texture reports 1024 by 256.
	w = lwc ? lwc : lw;
	h = lhc ? lhc : lh;
	flags = lflags;
	path_to_file = p_path;
	format = image->get_format();
	emit_changed();
	return OK;
}

// Judged by the storage format alone, not by the pixels: an RGBA8 texture counts as having alpha
// even if every pixel is opaque. A format added to the engine with an alpha channel needs a case
// here.
bool StreamTexture::has_alpha() const {
	switch (format) {
		case Image::FORMAT_LA8:
		case Image::FORMAT_RGBA8:
		case Image::FORMAT_RGBA4444:
		case Image::FORMAT_RGBA5551:
		case Image::FORMAT_RGBAF:
		case Image::FORMAT_RGBAH:
		case Image::FORMAT_DXT3:
		case Image::FORMAT_DXT5:
		case Image::FORMAT_BPTC_RGBA:
		case Image::FORMAT_PVRTC2A:
		case Image::FORMAT_PVRTC4A:
		case Image::FORMAT_ETC2_RGBA8:
		case Image::FORMAT_ETC2_RGB8A1:
			return true;
		default:
			return false;
	}
}

// Sends the flags and the change signal even when they equal the old ones, unlike
// ImageTexture::set_flags.
void StreamTexture::set_flags(uint32_t p_flags) {
	flags = p_flags;
	if (vs()) {
		vs()->texture_set_flags(texture, flags);
	}
	emit_changed();
}

bool StreamTexture::is_pixel_opaque(int p_x, int p_y) const {
	return _alpha_cache_opaque(alpha_cache, w, h, p_x, p_y);
}

// A texture without a size has nothing to draw; otherwise it draws as every texture does.
void StreamTexture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map) const {
	if ((w | h) == 0) {
		return;
	}
	Texture::draw(p_canvas_item, p_pos, p_modulate, p_transpose, p_normal_map);
}

void StreamTexture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map) const {
	if ((w | h) == 0) {
		return;
	}
	Texture::draw_rect(p_canvas_item, p_rect, p_tile, p_modulate, p_transpose, p_normal_map);
}

void StreamTexture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose,
		const Ref<Texture> &p_normal_map, bool p_clip_uv) const {
	if ((w | h) == 0) {
		return;
	}
	Texture::draw_rect_region(p_canvas_item, p_rect, p_src_rect, p_modulate, p_transpose, p_normal_map, p_clip_uv);
}

Ref<Image> StreamTexture::get_data() const {
	if (!vs()) {
		return Ref<Image>();
	}
	return vs()->texture_get_data(texture);
}

void StreamTexture::set_path(const String &p_path, bool p_take_over) {
	if (texture.is_valid() && vs()) {
		vs()->texture_set_path(texture, p_path);
	}
	Resource::set_path(p_path, p_take_over);
}

void StreamTexture::reload_from_disk() {
	String path = get_path();
	if (!path.begins_with("res://") || path.find("::") != -1) {
		return;
	}
	// The resource path names the source, while the readable data may lie elsewhere, so the path
	// is remapped and then tested again with the same rule.
	path = ResourceLoader::import_remap(ResourceLoader::_path_remap(path));
	if (!path.begins_with("res://") || path.find("::") != -1) {
		return;
	}
	// A failure here keeps the former picture, because load_from_file changes the texture only
	// after a full read.
	load(path);
}

StreamTexture::StreamTexture() {
	if (vs()) {
		texture = vs()->texture_create();
	}
}

StreamTexture::~StreamTexture() {
	if (texture.is_valid() && vs()) {
		vs()->free(texture);
	}
	alpha_cache.unref();
}

// The caller may pass no r_error. On failure the half-made texture is dropped with its reference
// and a null resource is returned.
Ref<Resource> ResourceFormatLoaderStreamTexture::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	Ref<StreamTexture> st;
	st.create_new();
	const Error err = st->load(p_path);
	if (r_error) {
		*r_error = err;
	}
	if (err != OK) {
		return Ref<Resource>();
	}
	return st;
}

void ResourceFormatLoaderStreamTexture::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("stex");
}

bool ResourceFormatLoaderStreamTexture::handles_type(const String &p_type) const {
	return p_type == "StreamTexture";
}

String ResourceFormatLoaderStreamTexture::get_resource_type(const String &p_path) const {
	if (p_path.get_extension().to_lower() == "stex") {
		return "StreamTexture";
	}
	return String();
}

// ---- AtlasTexture ----

void AtlasTexture::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_atlas", &AtlasTexture::set_atlas);
	ClassDB::bind_method("get_atlas", &AtlasTexture::get_atlas);
	ClassDB::bind_method("set_region", &AtlasTexture::set_region);
	ClassDB::bind_method("get_region", &AtlasTexture::get_region);
	ClassDB::bind_method("set_margin", &AtlasTexture::set_margin);
	ClassDB::bind_method("get_margin", &AtlasTexture::get_margin);
	ClassDB::bind_method("set_filter_clip", &AtlasTexture::set_filter_clip);
	ClassDB::bind_method("has_filter_clip", &AtlasTexture::has_filter_clip);
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "atlas", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_atlas", "get_atlas");
	ClassDB::add_property(cls, PropertyInfo(Variant::RECT2, "region"), "set_region", "get_region");
	ClassDB::add_property(cls, PropertyInfo(Variant::RECT2, "margin"), "set_margin", "get_margin");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "filter_clip"), "set_filter_clip", "has_filter_clip");
	ClassDB::register_resource_extension("atlastex", cls);
}

// Names the one link of this class to the loop test. A new member that shows a texture must be
// added here, or loops through it would go unseen.
void AtlasTexture::_get_shown_textures(Vector<const Texture *> &r_list) const {
	if (atlas.is_valid()) {
		r_list.push_back(atlas.ptr());
	}
}

// The cheap tests come first, so the walk along the links runs only for an atlas that is really
// new. The test must precede the assignment, because the walk relies on existing links being free
// of loops.
void AtlasTexture::set_atlas(const Ref<Texture> &p_atlas) {
	ERR_FAIL_COND(p_atlas == this);
	if (atlas == p_atlas) {
		return;
	}
	ERR_FAIL_COND(_would_show_itself(p_atlas));
	atlas = p_atlas;
	emit_changed();
}

void AtlasTexture::set_region(const Rect2 &p_region) {
	if (rect_equal(region, p_region)) {
		return;
	}
	region = p_region;
	emit_changed();
}

void AtlasTexture::set_margin(const Rect2 &p_margin) {
	if (rect_equal(margin, p_margin)) {
		return;
	}
	margin = p_margin;
	emit_changed();
}

void AtlasTexture::set_filter_clip(bool p_enable) {
	filter_clip = p_enable;
	emit_changed();
}

// The region has no server texture of its own. Code that works with the RID alone therefore sees
// the whole atlas, not the region.
RID AtlasTexture::get_rid() const {
	return atlas.is_valid() ? atlas->get_rid() : RID();
}

// The width is the region plus the margin: a region 32 wide with a margin of 4 reports 36. A
// region width of zero stands for the whole atlas width, and then the margin is not added. Without
// an atlas it is 1.
int AtlasTexture::get_width() const {
	if (region.size.width == 0) {
		return atlas.is_valid() ? atlas->get_width() : 1;
	}
	return truncate_int(region.size.width + margin.size.width);
}

int AtlasTexture::get_height() const {
	if (region.size.height == 0) {
		return atlas.is_valid() ? atlas->get_height() : 1;
	}
	return truncate_int(region.size.height + margin.size.height);
}

bool AtlasTexture::is_pixel_opaque(int p_x, int p_y) const {
	if (atlas.is_null()) {
		return true;
	}
	// Moves the point from this texture into the atlas. With the region at x 64 and a margin
	// offset of 4, x 10 becomes 10 + 64 - 4 = 70.
	const int x = truncate_int(float(p_x) + region.position.x - margin.position.x);
	const int y = truncate_int(float(p_y) + region.position.y - margin.position.y);
	// Tested here because a mask lookup would clamp an outside point to the edge pixel and could
	// call it solid.
	if (x < 0 || x >= atlas->get_width()) {
		return false;
	}
	if (y < 0 || y >= atlas->get_height()) {
		return false;
	}
	return atlas->is_pixel_opaque(x, y);
}

bool AtlasTexture::has_alpha() const {
	return atlas.is_valid() && atlas->has_alpha();
}

// The flags belong to the atlas, so changing them here changes every other texture that uses the
// same atlas.
void AtlasTexture::set_flags(uint32_t p_flags) {
	if (atlas.is_valid()) {
		atlas->set_flags(p_flags);
	}
}

uint32_t AtlasTexture::get_flags() const {
	return atlas.is_valid() ? atlas->get_flags() : 0;
}

// Replaces a zero side by the atlas's side, each axis for itself: a region of (0, 16) on an atlas
// of 256 by 128 becomes 256 by 16. The atlas must be set; the drawing methods test that before
// calling.
Rect2 AtlasTexture::_filled_region() const {
	Rect2 rc = region;
	if (rc.size.width == 0) {
		rc.size.width = float(atlas->get_width());
	}
	if (rc.size.height == 0) {
		rc.size.height = float(atlas->get_height());
	}
	return rc;
}

void AtlasTexture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map) const {
	if (atlas.is_null() || !vs()) {
		return;
	}
	const Rect2 rc = _filled_region();
	// Only the margin's position matters here, as an empty strip before the region. The space
	// after it needs no drawing.
	vs()->canvas_item_add_texture_rect_region(p_canvas_item, Rect2(p_pos + margin.position, rc.size), atlas->get_rid(), rc, p_modulate, p_transpose,
			normal_map_rid(p_normal_map), filter_clip);
}

void AtlasTexture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map) const {
	(void)p_tile;
	if (atlas.is_null() || !vs()) {
		return;
	}
	const Rect2 rc = _filled_region();
	const Vector2 whole = region.size + margin.size;
	// A zero region with no margin has no size to scale by: nothing to draw.
	if (whole.x == 0 || whole.y == 0) {
		return;
	}
	// The target rect covers region and margin together. With a region of 10, a margin of position
	// 2 and size 6, and a target 32 wide, the scale is 32 / 16 = 2, so the region is drawn 4 units
	// in and 20 wide.
	const Vector2 scale = p_rect.size / whole;
	const Rect2 dr(p_rect.position + margin.position * scale, rc.size * scale);
	vs()->canvas_item_add_texture_rect_region(p_canvas_item, dr, atlas->get_rid(), rc, p_modulate, p_transpose, normal_map_rid(p_normal_map), filter_clip);
}

void AtlasTexture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose,
		const Ref<Texture> &p_normal_map, bool p_clip_uv) const {
	(void)p_clip_uv;
	if (atlas.is_null() || !vs()) {
		return;
	}
	Rect2 dr;
	Rect2 src_c;
	map_rect_region(p_rect, p_src_rect, dr, src_c);
	vs()->canvas_item_add_texture_rect_region(p_canvas_item, dr, atlas->get_rid(), src_c, p_modulate, p_transpose, normal_map_rid(p_normal_map), filter_clip);
}

// Turns a source rect in this texture's coordinates into one in the atlas, clipped to the region,
// and cuts the target to match. When it returns false the output rects have not been written.
bool AtlasTexture::map_rect_region(const Rect2 &p_rect, const Rect2 &p_src_rect, Rect2 &r_rect, Rect2 &r_src_rect) const {
	if (atlas.is_null()) {
		return false;
	}
	Rect2 src = p_src_rect;
	// A source rect without any size stands for the whole region.
	if (src.size.x == 0 && src.size.y == 0) {
		src.size = region.size;
	}
	// A source without area maps to nothing (and would give an endless scale).
	if (src.size.x == 0 || src.size.y == 0) {
		return false;
	}
	// Taken before clipping, so that the part left over keeps the size it would have had in the
	// full picture.
	const Vector2 scale = p_rect.size / src.size;
	// Source positions count from the margin's corner, so this shift brings them into atlas
	// coordinates.
	src.position += (region.position - margin.position);

	// Touching edges count as no overlap. Past this test the clipped rect below has a positive
	// size for positive source and region sizes.
	if (region.position.x >= src.position.x + src.size.x || src.position.x >= region.position.x + region.size.x ||
			region.position.y >= src.position.y + src.size.y || src.position.y >= region.position.y + region.size.y) {
		return false;
	}
	Rect2 c;
	// The overlap runs from the larger start to the smaller end. With a region from 64 to 96 and a
	// source from 80 to 112, it runs from 80 to 96.
	c.position.x = src.position.x > region.position.x ? src.position.x : region.position.x;
	c.position.y = src.position.y > region.position.y ? src.position.y : region.position.y;
	const float ex = src.position.x + src.size.x < region.position.x + region.size.x ? src.position.x + src.size.x : region.position.x + region.size.x;
	const float ey = src.position.y + src.size.y < region.position.y + region.size.y ? src.position.y + src.size.y : region.position.y + region.size.y;
	c.size.x = ex - c.position.x;
	c.size.y = ey - c.position.y;
	if (c.size.x == 0 && c.size.y == 0) {
		return false;
	}
	// How much clipping removed at the start, in source units. It becomes target units when
	// multiplied by the scale.
	Vector2 ofs = c.position - src.position;
	// A negative width mirrors the picture, so the margin on the far side now comes first. With a
	// margin position of 2 and size 6 around a region of 10, ofs is 2 and mx is 6 - 2 - 2 = 2. The
	// result -(2 + 2) times a scale of -1 shifts by 4, which is the far margin.
	if (scale.x < 0) {
		const float mx = (margin.size.width - margin.position.x) - margin.position.x;
		ofs.x = -(ofs.x + mx);
	}
	if (scale.y < 0) {
		const float my = margin.size.height - margin.position.y - margin.position.y;
		ofs.y = -(ofs.y + my);
	}
	r_rect = Rect2(p_rect.position + ofs * scale, c.size * scale);
	r_src_rect = c;
	return true;
}

// ---- MeshTexture ----

void MeshTexture::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_mesh", &MeshTexture::set_mesh);
	ClassDB::bind_method("get_mesh", &MeshTexture::get_mesh);
	ClassDB::bind_method("set_image_size", &MeshTexture::set_image_size);
	ClassDB::bind_method("get_image_size", &MeshTexture::get_image_size);
	ClassDB::bind_method("set_base_texture", &MeshTexture::set_base_texture);
	ClassDB::bind_method("get_base_texture", &MeshTexture::get_base_texture);
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"), "set_mesh", "get_mesh");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "base_texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_base_texture",
			"get_base_texture");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "image_size", PROPERTY_HINT_RANGE, "0,16384,1"), "set_image_size", "get_image_size");
	ClassDB::register_resource_extension("meshtex", cls);
}

void MeshTexture::set_mesh(const Ref<Mesh> &p_mesh) {
	if (mesh != p_mesh) {
		mesh = p_mesh;
	}
}

void MeshTexture::set_image_size(const Size2 &p_size) {
	image_width = truncate_int(p_size.x);
	image_height = truncate_int(p_size.y);
}

void MeshTexture::set_base_texture(const Ref<Texture> &p_texture) {
	if (base_texture != p_texture) {
		base_texture = p_texture;
	}
}

// The mesh is placed at p_pos without scaling, so its own units are canvas units here. The image
// size plays no part in this call.
void MeshTexture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map) const {
	(void)p_transpose;
	if (mesh.is_null() || base_texture.is_null() || !vs()) {
		return;
	}
	Transform2D xform;
	xform.set_origin(p_pos);
	vs()->canvas_item_add_mesh(p_canvas_item, mesh->get_rid(), xform, p_modulate, base_texture->get_rid(), normal_map_rid(p_normal_map));
}

// Scales the mesh from the image size to the rect. Both draw_rect and draw_rect_region come here,
// so a change of the mapping reaches both.
void MeshTexture::_draw_into(RID p_canvas_item, const Rect2 &p_rect, const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map) const {
	if (mesh.is_null() || base_texture.is_null() || !vs()) {
		return;
	}
	// Without an image size there is no space to scale from.
	if (image_width == 0 || image_height == 0) {
		return;
	}
	Vector2 origin = p_rect.position;
	if (p_rect.size.x < 0) {
		origin.x += float(image_width);
	}
	if (p_rect.size.y < 0) {
		origin.y += float(image_height);
	}
	// The image size says which extent of the mesh counts as one full picture: with 100 by 50 and
	// a rect of 200 by 50 the scale is (2, 1).
	Vector2 scale = p_rect.size / Vector2(float(image_width), float(image_height));
	if (p_transpose) {
		scale = Vector2(scale.y, scale.x);
	}
	Transform2D xform;
	// The first two elements are the x and y axes of the transform and the third is its origin.
	// Off-axis parts stay zero, so there is scaling but no rotation.
	xform.elements[0] = Vector2(scale.x, 0);
	xform.elements[1] = Vector2(0, scale.y);
	xform.elements[2] = origin;
	vs()->canvas_item_add_mesh(p_canvas_item, mesh->get_rid(), xform, p_modulate, base_texture->get_rid(), normal_map_rid(p_normal_map));
}

void MeshTexture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map) const {
	(void)p_tile;
	_draw_into(p_canvas_item, p_rect, p_modulate, p_transpose, p_normal_map);
}

void MeshTexture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose,
		const Ref<Texture> &p_normal_map, bool p_clip_uv) const {
	(void)p_src_rect;
	(void)p_clip_uv;
	// A mesh cannot be cut by a source rect, so the whole mesh is fitted into p_rect.
	_draw_into(p_canvas_item, p_rect, p_modulate, p_transpose, p_normal_map);
}

// ---- LargeTexture ----

void LargeTexture::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("add_piece", &LargeTexture::add_piece);
	ClassDB::bind_method("set_piece_offset", &LargeTexture::set_piece_offset);
	ClassDB::bind_method("set_piece_texture", &LargeTexture::set_piece_texture);
	ClassDB::bind_method("set_size", &LargeTexture::set_size);
	ClassDB::bind_method("clear", &LargeTexture::clear);
	ClassDB::bind_method("get_piece_count", &LargeTexture::get_piece_count);
	ClassDB::bind_method("get_piece_offset", &LargeTexture::get_piece_offset);
	ClassDB::bind_method("get_piece_texture", &LargeTexture::get_piece_texture);
	ClassDB::bind_method("_set_data", &LargeTexture::_set_data);
	ClassDB::bind_method("_get_data", &LargeTexture::_get_data);
	ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "_data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR | (1 << 20)), "_set_data",
			"_get_data");
	ClassDB::register_resource_extension("largetex", cls);
}

// Lists every piece for the loop test. The pieces are reported in list order, though the test does
// not depend on it.
void LargeTexture::_get_shown_textures(Vector<const Texture *> &r_list) const {
	for (int i = 0; i < pieces.size(); i++) {
		if (pieces[i].texture.is_valid()) {
			r_list.push_back(pieces[i].texture.ptr());
		}
	}
}

// Returns the index of the new piece, or -1 when the texture is null or would lead back here.
// Because null is refused here and in set_piece_texture, the drawing methods use the pieces'
// textures without testing them.
int LargeTexture::add_piece(const Point2 &p_offset, const Ref<Texture> &p_texture) {
	ERR_FAIL_COND_V(p_texture.is_null(), -1);
	ERR_FAIL_COND_V(_would_show_itself(p_texture), -1);
	Piece p;
	p.offset = p_offset;
	p.texture = p_texture;
	pieces.push_back(p);
	return pieces.size() - 1;
}

void LargeTexture::set_piece_offset(int p_idx, const Point2 &p_offset) {
	ERR_FAIL_INDEX(p_idx, pieces.size());
	// write_access is the way to change an element in place; plain indexing is used for reading.
	pieces.write_access[p_idx].offset = p_offset;
}

void LargeTexture::set_piece_texture(int p_idx, const Ref<Texture> &p_texture) {
	ERR_FAIL_COND(p_texture == this);
	ERR_FAIL_COND(p_texture.is_null());
	ERR_FAIL_INDEX(p_idx, pieces.size());
	// Setting the same texture again ends here, before the walk along the links.
	if (pieces[p_idx].texture == p_texture) {
		return;
	}
	ERR_FAIL_COND(_would_show_itself(p_texture));
	pieces.write_access[p_idx].texture = p_texture;
}

// The size is stored on its own and not worked out from the pieces. draw_rect needs it as the
// scale base and draws nothing while a side is zero.
void LargeTexture::set_size(const Size2 &p_size) {
	size_width = truncate_int(p_size.x);
	size_height = truncate_int(p_size.y);
}

void LargeTexture::clear() {
	pieces.clear();
	size_width = 0;
	size_height = 0;
}

Point2 LargeTexture::get_piece_offset(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, pieces.size(), Point2());
	return pieces[p_idx].offset;
}

Ref<Texture> LargeTexture::get_piece_texture(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, pieces.size(), Ref<Texture>());
	return pieces[p_idx].texture;
}

namespace {

// Values from stored data have no fixed type. A Vector3 loses its z, and any other type gives (0,
// 0) instead of an error.
Vector2 to_vector2(const Variant &p_value) {
	if (p_value.get_type() == Variant::VECTOR2) {
		return p_value;
	}
	if (p_value.get_type() == Variant::VECTOR3) {
		const Vector3 v = p_value;
		return Vector2(v.x, v.y);
	}
	return Vector2();
}

} // namespace

// Reads the list written by _get_data: an offset and a texture for each piece, and the total size
// last.
void LargeTexture::_set_data(const Array &p_array) {
	ERR_FAIL_COND(p_array.size() < 1);
	// Pairs plus one closing size always make an odd count: two pieces give 2 * 2 + 1 = 5 entries,
	// and none gives 1. The check comes before clear, so a malformed list keeps the present
	// pieces.
	ERR_FAIL_COND(!(p_array.size() & 1));
	clear();
	for (int i = 0; i < p_array.size() - 1; i += 2) {
		// add_piece applies its own tests, so a null or looping texture is reported and left out
		// while the other pieces are still added.
		add_piece(to_vector2(p_array[i]), Ref<Texture>::from_variant(p_array[i + 1]));
	}
	const Vector2 s = to_vector2(p_array[p_array.size() - 1]);
	size_width = truncate_int(s.x);
	size_height = truncate_int(s.y);
}

// The order of entries is a stored format that _set_data relies on; a change here has to be
// matched there.
Array LargeTexture::_get_data() const {
	Array arr;
	for (int i = 0; i < pieces.size(); i++) {
		arr.push_back(pieces[i].offset);
		arr.push_back(pieces[i].texture);
	}
	arr.push_back(Size2(float(size_width), float(size_height)));
	return arr;
}

bool LargeTexture::is_pixel_opaque(int p_x, int p_y) const {
	for (int i = 0; i < pieces.size(); i++) {
		const Piece &p = pieces[i];
		if (p.texture.is_null()) {
			continue;
		}
		const Rect2 r(p.offset, p.texture->get_size());
		const float x = float(p_x);
		const float y = float(p_y);
		// The start belongs to a piece and the end does not, so neighbours do not compete. With
		// pieces 256 wide at x 0 and 256, x 256 goes to the second, as its local column 0.
		if (x >= r.position.x && y >= r.position.y && x < r.position.x + r.size.x && y < r.position.y + r.size.y) {
			// The first piece in the list that covers the point gives the answer, also where later
			// pieces overlap it.
			return p.texture->is_pixel_opaque(truncate_int(x - p.offset.x), truncate_int(y - p.offset.y));
		}
	}
	// No piece covers the point, which then counts as solid, just as in the base class.
	return true;
}

bool LargeTexture::has_alpha() const {
	for (int i = 0; i < pieces.size(); i++) {
		if (pieces[i].texture->has_alpha()) {
			return true;
		}
	}
	return false;
}

void LargeTexture::set_flags(uint32_t p_flags) {
	for (int i = 0; i < pieces.size(); i++) {
		pieces[i].texture->set_flags(p_flags);
	}
}

uint32_t LargeTexture::get_flags() const {
	// The first piece speaks for all. This fits set_flags, which gives every piece the same value,
	// but pieces whose flags were set separately can differ.
	return pieces.size() ? pieces[0].texture->get_flags() : 0;
}

// Pieces are drawn in list order, so where they overlap the order in which they were added
// matters.
void LargeTexture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map) const {
	for (int i = 0; i < pieces.size(); i++) {
		pieces[i].texture->draw(p_canvas_item, p_pos + pieces[i].offset, p_modulate, p_transpose, p_normal_map);
	}
}

void LargeTexture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map) const {
	(void)p_tile;
	if (size_width == 0 || size_height == 0) {
		return;
	}
	// Offsets and piece sizes are scaled alike, so the pieces keep meeting at their edges. With a
	// size of 512 by 256 in a rect of 256 by 128 the scale is 0.5, and a piece at x 256 that is
	// 256 wide lands at 128 with width 128.
	const Vector2 scale = p_rect.size / Vector2(float(size_width), float(size_height));
	for (int i = 0; i < pieces.size(); i++) {
		const Piece &p = pieces[i];
		p.texture->draw_rect(p_canvas_item, Rect2(p.offset * scale + p_rect.position, p.texture->get_size() * scale), false, p_modulate, p_transpose,
				p_normal_map);
	}
}

void LargeTexture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose,
		const Ref<Texture> &p_normal_map, bool p_clip_uv) const {
	(void)p_clip_uv;
	if (p_src_rect.size.width == 0 || p_src_rect.size.height == 0) {
		return;
	}
	const Vector2 scale = p_rect.size / p_src_rect.size;
	const Rect2 &s = p_src_rect;
	for (int i = 0; i < pieces.size(); i++) {
		const Piece &p = pieces[i];
		const Rect2 r(p.offset, p.texture->get_size());
		// Skips a piece that the source rect does not reach; touching edges do not count as
		// reaching.
		if (s.position.x >= r.position.x + r.size.x || s.position.x + s.size.x <= r.position.x || s.position.y >= r.position.y + r.size.y ||
				s.position.y + s.size.y <= r.position.y) {
			continue;
		}
		Rect2 local;
		// Cuts the source rect to the piece, still in the coordinates of the large texture.
		local.position.x = s.position.x > r.position.x ? s.position.x : r.position.x;
		local.position.y = s.position.y > r.position.y ? s.position.y : r.position.y;
		const float ex = s.position.x + s.size.x < r.position.x + r.size.x ? s.position.x + s.size.x : r.position.x + r.size.x;
		const float ey = s.position.y + s.size.y < r.position.y + r.size.y ? s.position.y + s.size.y : r.position.y + r.size.y;
		local.size = Vector2(ex, ey) - local.position;
		// A source from x 200, 100 wide, drawn 200 wide gives scale 2. A piece covering 0 to 256
		// supplies 56 columns at target 0, 112 wide. The next one, starting at 256, supplies 44
		// columns at (256 - 200) * 2 = 112, 88 wide. Together they fill the 200.
		const Rect2 target(p_rect.position + (local.position - s.position) * scale, local.size * scale);
		// The piece expects its source rect in its own coordinates, hence the offset is taken off.
		p.texture->draw_rect_region(p_canvas_item, target, Rect2(local.position - p.offset, local.size), p_modulate, p_transpose, p_normal_map,
				false);
	}
}

// ---- ProxyTexture ----

void ProxyTexture::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_base", &ProxyTexture::set_base);
	ClassDB::bind_method("get_base", &ProxyTexture::get_base);
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "base", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_base", "get_base");
}

void ProxyTexture::_get_shown_textures(Vector<const Texture *> &r_list) const {
	if (base.is_valid()) {
		r_list.push_back(base.ptr());
	}
}

void ProxyTexture::set_base(const Ref<Texture> &p_texture) {
	ERR_FAIL_COND(p_texture == this);
	if (base != p_texture) {
		// On refusal the macro returns, so neither the stored base nor the server's link changes.
		ERR_FAIL_COND(_would_show_itself(p_texture));
		base = p_texture;
	}
	// The server link is renewed even if the base is the same object. A null base sends an empty
	// RID, which takes the old link away.
	if (vs()) {
		vs()->texture_set_proxy(proxy, base.is_valid() ? base->get_rid() : RID());
	}
}

int ProxyTexture::get_width() const {
	// A proxy without a base reports a size of 1 by 1 rather than zero, which keeps callers that
	// divide by the size out of trouble.
	return base.is_valid() ? base->get_width() : 1;
}

int ProxyTexture::get_height() const {
	return base.is_valid() ? base->get_height() : 1;
}

bool ProxyTexture::has_alpha() const {
	return base.is_valid() && base->has_alpha();
}

uint32_t ProxyTexture::get_flags() const {
	return base.is_valid() ? base->get_flags() : 0;
}

ProxyTexture::ProxyTexture() {
	// The proxy texture is made once and lives as long as this object; set_base only changes what
	// it points to.
	if (vs()) {
		proxy = vs()->texture_create();
	}
}

ProxyTexture::~ProxyTexture() {
	if (proxy.is_valid() && vs()) {
		vs()->free(proxy);
	}
}

// ---- AnimatedTexture ----

namespace {

// "frame_<p_frame>/<p_field>", written in one go: the frames' 512 names are made at every
// start.
String frame_property_name(int p_frame, const char *p_field) {
	char text[48] = "frame_";
	int at = 6;
	char digits[12];
	int count = 0;
	unsigned int value = unsigned(p_frame);
	// Collects the digits from the last to the first: 12 gives '2' and then '1', and the next loop
	// writes them back in reverse. The do-while makes sure that 0 still yields one digit.
	do {
		digits[count++] = char('0' + value % 10);
		value /= 10;
	} while (value > 0);
	while (count > 0) {
		text[at++] = digits[--count];
	}
	text[at++] = '/';
	const size_t field_length = strlen(p_field);
	// Stops the program rather than writing past the buffer. Using >= leaves room for the
	// terminating zero, which the copy below includes through its + 1.
	CRASH_COND(at + field_length >= sizeof(text));
	memcpy(text + at, p_field, field_length + 1);
	return String(text);
}

} // namespace

void AnimatedTexture::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_frames", &AnimatedTexture::set_frames);
	ClassDB::bind_method("get_frames", &AnimatedTexture::get_frames);
	ClassDB::bind_method("set_current_frame", &AnimatedTexture::set_current_frame);
	ClassDB::bind_method("get_current_frame", &AnimatedTexture::get_current_frame);
	ClassDB::bind_method("set_pause", &AnimatedTexture::set_pause);
	ClassDB::bind_method("get_pause", &AnimatedTexture::get_pause);
	ClassDB::bind_method("set_oneshot", &AnimatedTexture::set_oneshot);
	ClassDB::bind_method("get_oneshot", &AnimatedTexture::get_oneshot);
	ClassDB::bind_method("set_fps", &AnimatedTexture::set_fps);
	ClassDB::bind_method("get_fps", &AnimatedTexture::get_fps);
	ClassDB::bind_method("set_frame_texture", &AnimatedTexture::set_frame_texture);
	ClassDB::bind_method("get_frame_texture", &AnimatedTexture::get_frame_texture);
	ClassDB::bind_method("set_frame_delay", &AnimatedTexture::set_frame_delay);
	ClassDB::bind_method("get_frame_delay", &AnimatedTexture::get_frame_delay);
	ClassDB::bind_method("_update_proxy", &AnimatedTexture::_update_proxy);

	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "frames", PROPERTY_HINT_RANGE, "1," + String::from_integer_base(MAX_FRAMES, 10), PROPERTY_USAGE_DEFAULT | (1 << 16)),
			"set_frames", "get_frames");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "current_frame", PROPERTY_HINT_NONE, "", 0), "set_current_frame", "get_current_frame");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "pause"), "set_pause", "get_pause");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "oneshot"), "set_oneshot", "get_oneshot");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "fps", PROPERTY_HINT_RANGE, "0,1024,0.1"), "set_fps", "get_fps");
	// Two properties for each of the 256 frames: the accessor names and hint texts are
	// made once rather than once a frame.
	const StringName set_texture = "set_frame_texture";
	const StringName get_texture = "get_frame_texture";
	const StringName set_delay = "set_frame_delay";
	const StringName get_delay = "get_frame_delay";
	PropertyInfo texture_info(Variant::OBJECT, String(), PROPERTY_HINT_RESOURCE_TYPE, "Texture", PROPERTY_USAGE_DEFAULT | (1 << 20));
	PropertyInfo delay_info(Variant::REAL, String(), PROPERTY_HINT_RANGE, "0.0,16.0,0.01", PROPERTY_USAGE_DEFAULT | (1 << 20));
	for (int i = 0; i < MAX_FRAMES; i++) {
		texture_info.name = frame_property_name(i, "texture");
		// The trailing index is passed to the accessors as their first argument, so one pair of
		// methods serves the properties of every frame.
		ClassDB::add_property(cls, texture_info, set_texture, get_texture, i);
		delay_info.name = frame_property_name(i, "delay_sec");
		ClassDB::add_property(cls, delay_info, set_delay, get_delay, i);
	}
	ClassDB::bind_integer_constant(cls, StringName(), "MAX_FRAMES", MAX_FRAMES);
}

void AnimatedTexture::_get_shown_textures(Vector<const Texture *> &r_list) const {
	// Runs over all slots, not just the first frame_count. A texture in a slot beyond the count
	// becomes visible when set_frames raises it, and set_frames makes no loop test.
	for (int i = 0; i < MAX_FRAMES; i++) {
		if (frames[i].texture.is_valid()) {
			r_list.push_back(frames[i].texture.ptr());
		}
	}
}

void AnimatedTexture::validate_property(PropertyInfo &p_property) const {
	const String prop = p_property.name;
	if (prop.begins_with("frame_")) {
		// For "frame_12/texture" the part before the slash is "frame_12", and the part after its
		// underscore is 12. With a frame count of 10 that property loses all its usage bits.
		const int frame = prop.field_at_char('/', 0).field_at_char('_', 1).to_int();
		if (frame >= frame_count) {
			p_property.usage = 0;
		}
	}
	Texture::validate_property(p_property);
}

void AnimatedTexture::set_frames(int p_frames) {
	ERR_FAIL_COND(p_frames < 1 || p_frames > MAX_FRAMES);
	RWLockWrite w(rw_lock);
	// Lowering the count does not clear the frames beyond it: their textures and delays return
	// when the count is raised again.
	frame_count = p_frames;
}

void AnimatedTexture::set_current_frame(int p_frame) {
	ERR_FAIL_COND(p_frame < 0 || p_frame >= frame_count);
	RWLockWrite w(rw_lock);
	current_frame = p_frame;
}

void AnimatedTexture::set_pause(bool p_pause) {
	RWLockWrite w(rw_lock);
	pause = p_pause;
}

void AnimatedTexture::set_oneshot(bool p_oneshot) {
	RWLockWrite w(rw_lock);
	oneshot = p_oneshot;
}

void AnimatedTexture::set_fps(float p_fps) {
	ERR_FAIL_COND(p_fps < 0 || p_fps >= 1000);
	fps = p_fps;
}

// The slot may lie beyond frame_count, so frames can be filled before the count is set.
void AnimatedTexture::set_frame_texture(int p_frame, const Ref<Texture> &p_texture) {
	ERR_FAIL_COND(p_texture == this);
	ERR_FAIL_INDEX(p_frame, MAX_FRAMES);
	RWLockWrite w(rw_lock);
	if (frames[p_frame].texture == p_texture) {
		return;
	}
	// Done with the write lock held and before the assignment. The walk stops as soon as it meets
	// this object, so it does not read this object's own frames.
	ERR_FAIL_COND(_would_show_itself(p_texture));
	frames[p_frame].texture = p_texture;
}

Ref<Texture> AnimatedTexture::get_frame_texture(int p_frame) const {
	ERR_FAIL_INDEX_V(p_frame, MAX_FRAMES, Ref<Texture>());
	// The lock is held while the reference is copied, so a writer cannot replace it halfway.
	RWLockRead r(rw_lock);
	return frames[p_frame].texture;
}

void AnimatedTexture::set_frame_delay(int p_frame, float p_delay_sec) {
	ERR_FAIL_INDEX(p_frame, MAX_FRAMES);
	RWLockWrite w(rw_lock);
	frames[p_frame].delay_sec = p_delay_sec;
}

float AnimatedTexture::get_frame_delay(int p_frame) const {
	ERR_FAIL_INDEX_V(p_frame, MAX_FRAMES, 0);
	RWLockRead r(rw_lock);
	return frames[p_frame].delay_sec;
}

uint64_t AnimatedTexture::_get_ticks_usec() const {
	// Gives 0 when there is no OS object; the animation then sees no time passing.
	return OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
}

// Called by name from the server's "frame_pre_draw" signal. It adds the time passed, moves on by
// as many frames as that time covers, and points the proxy at the current frame. The write lock
// keeps the getters from seeing the frame number change between their reads.
void AnimatedTexture::_update_proxy() {
	RWLockWrite w(rw_lock);
	float delta;
	const uint64_t ticks = _get_ticks_usec();
	// The first update only notes the time. Otherwise everything since the clock's start would
	// count as passed, and the animation would jump.
	if (prev_ticks == 0) {
		delta = 0;
		prev_ticks = ticks;
	} else {
		delta = float(double(ticks - prev_ticks) / 1000000.0);
		prev_ticks = ticks;
	}
	time += delta;

	const float limit = fps == 0 ? 0 : 1.0f / fps;
	// Allows at most one full round of frames per update. With fps 0 and no delays the limit is 0,
	// and any positive time would keep the loop running for good.
	int iter_max = frame_count;
	while (iter_max && !pause) {
		// A frame lasts the common time plus its own delay: at 10 fps with a delay of 0.5 that is
		// 0.6 seconds. If 0.65 has passed, the next frame starts with 0.05 already on its clock.
		const float frame_limit = limit + frames[current_frame].delay_sec;
		if (time > frame_limit) {
			current_frame++;
			if (current_frame >= frame_count) {
				// A one-shot animation stays on its last frame, while others start over at 0.
				current_frame = oneshot ? frame_count - 1 : 0;
			}
			// Subtracting instead of resetting to zero keeps the remainder, so the speed does not
			// drift with the length of the updates. The limit used is that of the frame just left.
			time -= frame_limit;
		} else {
			break;
		}
		iter_max--;
	}

	// A frame without a texture leaves the proxy as it was, so the last picture remains visible
	// during it.
	if (frames[current_frame].texture.is_valid() && vs()) {
		vs()->texture_set_proxy(proxy, frames[current_frame].texture->get_rid());
	}
}

int AnimatedTexture::get_width() const {
	// The test and the use below read current_frame and its texture separately; the read lock
	// makes both see the same frame. The other getters of this class follow the same pattern.
	RWLockRead r(rw_lock);
	return frames[current_frame].texture.is_valid() ? frames[current_frame].texture->get_width() : 1;
}

int AnimatedTexture::get_height() const {
	RWLockRead r(rw_lock);
	return frames[current_frame].texture.is_valid() ? frames[current_frame].texture->get_height() : 1;
}

bool AnimatedTexture::is_pixel_opaque(int p_x, int p_y) const {
	RWLockRead r(rw_lock);
	return frames[current_frame].texture.is_valid() ? frames[current_frame].texture->is_pixel_opaque(p_x, p_y) : true;
}

bool AnimatedTexture::has_alpha() const {
	RWLockRead r(rw_lock);
	return frames[current_frame].texture.is_valid() && frames[current_frame].texture->has_alpha();
}

uint32_t AnimatedTexture::get_flags() const {
	RWLockRead r(rw_lock);
	return frames[current_frame].texture.is_valid() ? frames[current_frame].texture->get_flags() : 0;
}

Ref<Image> AnimatedTexture::get_data() const {
	RWLockRead r(rw_lock);
	return frames[current_frame].texture.is_valid() ? frames[current_frame].texture->get_data() : Ref<Image>();
}

AnimatedTexture::AnimatedTexture() {
	if (vs()) {
		proxy = vs()->texture_create();
		vs()->texture_set_animated(proxy, true);
		// The method is found by its text name, so it must be bound in register_methods under
		// exactly this name. Without the connection the animation would not advance.
		vs()->connect("frame_pre_draw", this, "_update_proxy");
	}
}

AnimatedTexture::~AnimatedTexture() {
	if (proxy.is_valid() && vs()) {
		vs()->free(proxy);
	}
}

// ---- TextureLayered ----

void TextureLayered::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_flags", &TextureLayered::set_flags);
	ClassDB::bind_method("get_flags", &TextureLayered::get_flags);
	ClassDB::bind_method("get_format", &TextureLayered::get_format);
	ClassDB::bind_method("get_width", &TextureLayered::get_width);
	ClassDB::bind_method("get_height", &TextureLayered::get_height);
	ClassDB::bind_method("get_depth", &TextureLayered::get_depth);
	ClassDB::bind_method("create", &TextureLayered::create, uint32_t(FLAGS_DEFAULT));
	ClassDB::bind_method("set_layer_data", &TextureLayered::set_layer_data);
	ClassDB::bind_method("get_layer_data", &TextureLayered::get_layer_data);
	ClassDB::bind_method("set_data_partial", &TextureLayered::set_data_partial, 0);
	ClassDB::bind_method("_set_data", &TextureLayered::_set_data);
	ClassDB::bind_method("_get_data", &TextureLayered::_get_data);

	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "flags", PROPERTY_HINT_FLAGS, "Mipmaps,Repeat,Filter"), "set_flags", "get_flags");
	ClassDB::add_property(cls, PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_data", "_get_data");

	ClassDB::bind_integer_constant(cls, StringName(), "FLAGS_DEFAULT", FLAGS_DEFAULT);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_MIPMAPS", FLAG_MIPMAPS);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_REPEAT", FLAG_REPEAT);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_FILTER", FLAG_FILTER);
}

// The kind is chosen once for the object's life. It decides the type asked of the server and which
// file tag _read_file accepts.
TextureLayered::TextureLayered(bool p_3d) :
		is_3d(p_3d) {
	if (vs()) {
		texture = vs()->texture_create();
	}
}

TextureLayered::~TextureLayered() {
	if (texture.is_valid() && vs()) {
		vs()->free(texture);
	}
}

void TextureLayered::set_flags(uint32_t p_flags) {
	flags = p_flags;
	if (texture.is_valid() && vs()) {
		vs()->texture_set_flags(texture, flags);
	}
}

// A description whose data could never exist is refused, with a report, before a layered
// texture keeps it: every layer walk (the stored form, the server's storage) runs over the
// depth. Layers are sized in 64 bits, and all of them together, like the array of their
// images, must fit in the largest block an engine array can hold.
static bool layered_description_can_exist(uint32_t p_width, uint32_t p_height, uint32_t p_depth, int p_format) {
	// The limit itself still passes: layers of 4194304 bytes, such as 1024 by 1024 at four bytes a
	// pixel, reach exactly 2^31 with 512 of them, and 513 are refused.
	constexpr uint64_t max_array_bytes = uint64_t(1) << 31;
	ERR_FAIL_COND_V_MSG(p_width > uint32_t(Image::MAX_WIDTH) || p_height > uint32_t(Image::MAX_HEIGHT), false,
			"A layered texture's layers are at most " + String::from_int64(Image::MAX_WIDTH) + " by " + String::from_int64(Image::MAX_HEIGHT) + " pixels.");
	// Layer images are kept in an array of Variants when stored, so the depth is limited even for
	// layers without any pixels.
	ERR_FAIL_COND_V_MSG(uint64_t(p_depth) * sizeof(Variant) > max_array_bytes, false,
			"A layered texture of " + String::from_int64(p_depth) + " layers has more layers than an array can hold.");
	if (p_width == 0 || p_height == 0 || p_depth == 0) {
		return true; // No data, whatever the format (a new texture has none).
	}
	ERR_FAIL_COND_V_MSG(p_format < 0 || p_format >= Image::FORMAT_MAX, false,
			"Unknown image format " + String::from_int64(p_format) + " for a layered texture.");
	// The casts to int are harmless only because the limits above were tested first, and the
	// format is known to lie in the enum.
	const uint64_t layer_bytes = uint64_t(Image::level_data_size_64(int(p_width), int(p_height), Image::Format(p_format)));
	ERR_FAIL_COND_V_MSG(layer_bytes * p_depth > max_array_bytes, false,
			"A layered texture of " + String::from_int64(p_depth) + " layers holds more data than can exist.");
	return true;
}

// A refused description leaves the former texture and its values as they were. Nothing is
// returned, so a caller that must know the outcome has to test the description itself.
void TextureLayered::create(uint32_t p_width, uint32_t p_height, uint32_t p_depth, int p_format, uint32_t p_flags) {
	if (!layered_description_can_exist(p_width, p_height, p_depth, p_format)) {
		return;
	}
	if (vs()) {
		vs()->texture_allocate(texture, int(p_width), int(p_height), int(p_depth), Image::Format(p_format),
				is_3d ? VisualServer::TEXTURE_TYPE_3D : VisualServer::TEXTURE_TYPE_2D_ARRAY, p_flags);
	}
	width = int(p_width);
	height = int(p_height);
	depth = int(p_depth);
	format = Image::Format(p_format);
	flags = p_flags;
}

// The layer's image goes straight to the server and is not kept here. create must have reserved
// the storage before.
void TextureLayered::set_layer_data(const Ref<Image> &p_image, int p_layer) {
	ERR_FAIL_COND(!texture.is_valid());
	ERR_FAIL_COND(!p_image.is_valid());
	ERR_FAIL_NULL(vs());
	vs()->texture_set_data(texture, p_image, p_layer);
}

Ref<Image> TextureLayered::get_layer_data(int p_layer) const {
	ERR_FAIL_COND_V(!texture.is_valid(), Ref<Image>());
	ERR_FAIL_NULL_V(vs(), Ref<Image>());
	return vs()->texture_get_data(texture, p_layer);
}

// Copies the whole image, from its corner (0, 0), to the given offset inside one layer and one
// mipmap level.
void TextureLayered::set_data_partial(const Ref<Image> &p_image, int p_x_ofs, int p_y_ofs, int p_layer, int p_mipmap) {
	ERR_FAIL_COND(!texture.is_valid());
	ERR_FAIL_COND(!p_image.is_valid());
	ERR_FAIL_NULL(vs());
	// The server takes the mipmap before the layer.
	vs()->texture_set_data_partial(texture, p_image, 0, 0, p_image->get_width(), p_image->get_height(), p_x_ofs, p_y_ofs, p_mipmap, p_layer);
}

// The keys written here are the ones _set_data demands. Each layer is fetched back from the server
// as an image.
Dictionary TextureLayered::_get_data() const {
	Dictionary d;
	d["width"] = width;
	d["height"] = height;
	d["depth"] = depth;
	d["flags"] = flags;
	d["format"] = format;
	Array layers;
	for (int i = 0; i < depth; i++) {
		layers.push_back(get_layer_data(i));
		// An append the array could not take would fail again for every layer left.
		ERR_BREAK_MSG(layers.size() != i + 1, "The layers of a layered texture do not fit in an array.");
	}
	d["layers"] = layers;
	return d;
}

void TextureLayered::_set_data(const Dictionary &p_data) {
	// Every key is required, and all of them are tested before anything changes.
	ERR_FAIL_COND(!p_data.has("width"));
	ERR_FAIL_COND(!p_data.has("height"));
	ERR_FAIL_COND(!p_data.has("depth"));
	ERR_FAIL_COND(!p_data.has("format"));
	ERR_FAIL_COND(!p_data.has("flags"));
	ERR_FAIL_COND(!p_data.has("layers"));
	const int w = p_data.get("width");
	const int h = p_data.get("height");
	const int d = p_data.get("depth");
	const Image::Format fmt = Image::Format(int(p_data.get("format")));
	const int fl = p_data.get("flags");
	const Array layers = p_data.get("layers");
	// The count has to match the depth exactly. This also rules out a negative depth, since an
	// array size is not negative.
	ERR_FAIL_COND(layers.size() != d);

	// create makes the same test but does not report the outcome, so it is asked here first;
	// otherwise the loop would send layers into the old texture. A negative side turns into a huge
	// unsigned number, -1 into 4294967295, and is refused as too large.
	if (!layered_description_can_exist(uint32_t(w), uint32_t(h), uint32_t(d), fmt)) {
		return;
	}
	create(uint32_t(w), uint32_t(h), uint32_t(d), fmt, uint32_t(fl));
	for (int i = 0; i < layers.size(); i++) {
		const Ref<Image> img = Ref<Image>::from_variant(layers[i]);
		// A layer that does not fit the description is reported and skipped. The others keep their
		// own index, so a gap does not shift them.
		ERR_CONTINUE(!img.is_valid());
		ERR_CONTINUE(img->get_format() != format);
		ERR_CONTINUE(img->get_width() != w);
		ERR_CONTINUE(img->get_height() != h);
		set_layer_data(img, i);
	}
}

// Fills r_data and touches neither this object nor the server. On failure r_data may already hold
// some layers, so the caller has to discard it.
Error TextureLayered::_read_file(FileAccess *p_file, FileData &r_data) const {
	FileCloser closer = { p_file };
	FileAccess *f = p_file;

	uint8_t header[4] = { 0, 0, 0, 0 };
	f->get_buffer(header, 4);
	// The tag must suit the object: the one with '3' belongs to 3D textures and the one with 'A'
	// to arrays. A readable file of the other kind is refused as well.
	if (header[0] == 'Z' && header[1] == 'V' && header[2] == '3' && header[3] == 'T') {
		if (!is_3d) {
			ERR_FAIL_V(ERR_INVALID_DATA);
		}
	} else if (header[0] == 'Z' && header[1] == 'V' && header[2] == 'A' && header[3] == 'T') {
		if (is_3d) {
			ERR_FAIL_V(ERR_INVALID_DATA);
		}
	} else {
		ERR_FAIL_V(ERR_INVALID_DATA);
	}

	const uint32_t tw = f->get_32();
	const uint32_t th = f->get_32();
	const uint32_t td = f->get_32();
	const uint32_t tflags = f->get_32();
	const uint32_t tformat = f->get_32();
	const uint32_t compression = f->get_32();
	// The sizes come from the file: each is checked against the limits of an image and
	// against the bytes the file really holds before anything is allocated for it.
	ERR_FAIL_COND_V(f->eof_reached(), ERR_FILE_CORRUPT);
	ERR_FAIL_COND_V(tw < 1 || tw > uint32_t(Image::MAX_WIDTH) || th < 1 || th > uint32_t(Image::MAX_HEIGHT), ERR_FILE_CORRUPT);
	ERR_FAIL_COND_V(tformat >= uint32_t(Image::FORMAT_MAX), ERR_FILE_CORRUPT);
	const uint64_t file_length = f->get_len();
	const uint64_t after_header = f->get_position();
	// Every layer takes at least one byte, so a depth beyond the bytes left is a lie.
	ERR_FAIL_COND_V(td > INT32_MAX || uint64_t(td) > (file_length > after_header ? file_length - after_header : 0), ERR_FILE_CORRUPT);

	const int w = int(tw);
	const int h = int(th);
	const Image::Format fmt = Image::Format(tformat);
	const bool mipmaps = tflags & FLAG_MIPMAPS;
	int chain_levels = 0;
	// The sizes follow from the header alone and are the same for every layer, so they are worked
	// out once and compared with what each layer brings.
	const int64_t chain_size = Image::data_size_with_mipmaps_64(w, h, fmt, chain_levels);
	const int64_t base_size = Image::level_data_size_64(w, h, fmt);
	ERR_FAIL_COND_V(chain_size <= 0 || chain_size > INT32_MAX || base_size <= 0, ERR_FILE_CORRUPT);

	r_data.layers.clear();
	for (uint32_t layer = 0; layer < td; layer++) {
		Ref<Image> image;
		image.create_new();
		// A zero here means that each level is a packed picture with its own size. Any other value
		// means plain pixel bytes, whose length follows from the format.
		if (compression != 0) {
			const int64_t size = mipmaps ? chain_size : base_size;
			PoolVector<uint8_t> bytes;
			ERR_FAIL_COND_V(read_file_block(f, file_length, uint64_t(size), bytes) != OK, ERR_FILE_CORRUPT);
			image->create(w, h, mipmaps, fmt, bytes);
			ERR_FAIL_COND_V(image->is_empty(), ERR_FILE_CORRUPT);
		} else {
			const uint32_t levels = f->get_32();
			ERR_FAIL_COND_V(f->eof_reached(), ERR_FILE_CORRUPT);
			// Several levels make one mipmap chain: no more of them than the chain has.
			ERR_FAIL_COND_V(levels > uint32_t(chain_levels + 1), ERR_FILE_CORRUPT);
			Vector<Ref<Image>> decoded;
			for (uint32_t i = 0; i < levels; i++) {
				const uint32_t size = f->get_32();
				ERR_FAIL_COND_V(f->eof_reached(), ERR_FILE_CORRUPT);
				Ref<Image> img;
				ERR_FAIL_COND_V(read_packed_image(f, file_length, size, Image::lossless_unpacker, img) != OK, ERR_FILE_CORRUPT);
				// All layers share one server format, so a picture that decodes to a different one
				// cannot be used.
				ERR_FAIL_COND_V(img->get_format() != fmt, ERR_FILE_CORRUPT);
				decoded.push_back(img);
			}
			if (decoded.size() == 1) {
				image = decoded[0];
			} else {
				PoolVector<uint8_t> chain;
				ERR_FAIL_COND_V(chain.resize(int(chain_size)) != OK, ERR_FILE_CORRUPT);
				{
					PoolVector<uint8_t>::Write wr = chain.write();
					// Levels that the file does not bring stay zero instead of holding whatever
					// was in the memory.
					memset(wr.ptr(), 0, size_t(chain_size));
					int64_t ofs = 0;
					int lw = w;
					int lh = h;
					for (int i = 0; i < decoded.size(); i++) {
						// Each level must be the one the chain expects at its place.
						const int64_t expect = Image::level_data_size_64(lw, lh, fmt);
						const PoolVector<uint8_t> level = decoded[i]->get_data();
						// The second half keeps the copy inside the buffer even if every level has
						// the right size but there are too many of them.
						ERR_FAIL_COND_V(int64_t(level.size()) != expect || ofs + expect > chain_size, ERR_FILE_CORRUPT);
						PoolVector<uint8_t>::Read r = level.read();
						memcpy(wr.ptr() + ofs, r.ptr(), size_t(expect));
						ofs += expect;
						// Halves each side but never goes below 1: 8 by 2 is followed by 4 by 1, 2
						// by 1 and 1 by 1.
						lw = MAX(1, lw >> 1);
						lh = MAX(1, lh >> 1);
					}
				}
				image->create(w, h, true, fmt, chain);
				ERR_FAIL_COND_V(image->is_empty(), ERR_FILE_CORRUPT);
			}
		}
		r_data.layers.push_back(image);
	}

	r_data.width = w;
	r_data.height = h;
	r_data.depth = int(td);
	r_data.flags = tflags;
	r_data.format = fmt;
	return OK;
}

// Takes over the file, which its reader frees. The whole file is decoded into a local first, so a
// damaged one leaves the texture unchanged.
Error TextureLayered::load_from_file(FileAccess *p_file) {
	ERR_FAIL_NULL_V(p_file, ERR_CANT_OPEN);
	FileData data;
	const Error err = _read_file(p_file, data);
	if (err != OK) {
		return err;
	}
	// Storage has to be reserved before the layers are sent.
	create(uint32_t(data.width), uint32_t(data.height), uint32_t(data.depth), data.format, data.flags);
	for (int i = 0; i < data.layers.size(); i++) {
		set_layer_data(data.layers[i], i);
	}
	return OK;
}

Error TextureLayered::load(const String &p_path) {
	Error error = OK;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &error);
	// The error code from opening is returned as it is. On success the file now belongs to
	// load_from_file and must not be freed here.
	ERR_FAIL_COND_V(error, error);
	return load_from_file(f);
}

void TextureLayered::set_path(const String &p_path, bool p_take_over) {
	if (texture.is_valid() && vs()) {
		vs()->texture_set_path(texture, p_path);
	}
	Resource::set_path(p_path, p_take_over);
}

void TextureLayered::reload_from_disk() {
	String path = get_path();
	if (!path.begins_with("res://") || path.find("::") != -1) {
		return;
	}
	// Tested a second time after remapping, because the remapped path is the one that will be
	// opened.
	path = ResourceLoader::import_remap(ResourceLoader::_path_remap(path));
	if (path.begins_with("res://") && path.find("::") == -1) {
		load(path);
	}
}

Ref<Resource> ResourceFormatLoaderTextureLayered::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	// Set in advance, so that the early return for an unknown extension still reports an error.
	if (r_error) {
		*r_error = ERR_CANT_OPEN;
	}
	Ref<TextureLayered> lt;
	if (p_path.ends_with("tex3d")) {
		// The ending picks the class, and the class in turn decides which file tag is accepted; a
		// renamed file of the other kind fails while loading.
		Ref<Texture3D> t;
		t.create_new();
		lt = t;
	} else if (p_path.ends_with("texarr")) {
		Ref<TextureArray> t;
		t.create_new();
		lt = t;
	} else {
		ERR_FAIL_V(RES());
	}
	const Error err = lt->load(p_path);
	if (r_error) {
		*r_error = err;
	}
	if (err != OK) {
		return Ref<Resource>();
	}
	return lt;
}

void ResourceFormatLoaderTextureLayered::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("tex3d");
	p_extensions->push_back("texarr");
}

bool ResourceFormatLoaderTextureLayered::handles_type(const String &p_type) const {
	return p_type == "Texture3D" || p_type == "TextureArray";
}

String ResourceFormatLoaderTextureLayered::get_resource_type(const String &p_path) const {
	const String ext = p_path.get_extension().to_lower();
	if (ext == "tex3d") {
		return "Texture3D";
	}
	if (ext == "texarr") {
		return "TextureArray";
	}
	return String();
}

// ---- CubeMap ----

namespace {

// The position in this table is the side index that set_side and get_side take. Reordering the
// names would attach stored images to other sides.
const char *const cube_side_names[6] = { "side/left", "side/right", "side/bottom", "side/top", "side/front", "side/back" };

} // namespace

void CubeMap::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_width", &CubeMap::get_width);
	ClassDB::bind_method("get_height", &CubeMap::get_height);
	ClassDB::bind_method("set_flags", &CubeMap::set_flags);
	ClassDB::bind_method("get_flags", &CubeMap::get_flags);
	ClassDB::bind_method("set_side", &CubeMap::set_side);
	ClassDB::bind_method("get_side", &CubeMap::get_side);
	ClassDB::bind_method("set_storage", &CubeMap::set_storage);
	ClassDB::bind_method("get_storage", &CubeMap::get_storage);
	ClassDB::bind_method("set_lossy_storage_quality", &CubeMap::set_lossy_storage_quality);
	ClassDB::bind_method("get_lossy_storage_quality", &CubeMap::get_lossy_storage_quality);

	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "flags", PROPERTY_HINT_FLAGS, "Mipmaps,Repeat,Filter"), "set_flags", "get_flags");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "storage_mode", PROPERTY_HINT_ENUM, "Raw,Lossy Compressed,Lossless Compressed"),
			"set_storage", "get_storage");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "lossy_storage_quality"), "set_lossy_storage_quality", "get_lossy_storage_quality");

	ClassDB::bind_integer_constant(cls, StringName(), "STORAGE_RAW", STORAGE_RAW);
	ClassDB::bind_integer_constant(cls, StringName(), "STORAGE_COMPRESS_LOSSY", STORAGE_COMPRESS_LOSSY);
	ClassDB::bind_integer_constant(cls, StringName(), "STORAGE_COMPRESS_LOSSLESS", STORAGE_COMPRESS_LOSSLESS);
	ClassDB::bind_integer_constant(cls, StringName(), "SIDE_LEFT", SIDE_LEFT);
	ClassDB::bind_integer_constant(cls, StringName(), "SIDE_RIGHT", SIDE_RIGHT);
	ClassDB::bind_integer_constant(cls, StringName(), "SIDE_BOTTOM", SIDE_BOTTOM);
	ClassDB::bind_integer_constant(cls, StringName(), "SIDE_TOP", SIDE_TOP);
	ClassDB::bind_integer_constant(cls, StringName(), "SIDE_FRONT", SIDE_FRONT);
	ClassDB::bind_integer_constant(cls, StringName(), "SIDE_BACK", SIDE_BACK);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_MIPMAPS", FLAG_MIPMAPS);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_REPEAT", FLAG_REPEAT);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_FILTER", FLAG_FILTER);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAGS_DEFAULT", FLAGS_DEFAULT);
}

CubeMap::CubeMap() {
	if (vs()) {
		cubemap = vs()->texture_create();
	}
}

CubeMap::~CubeMap() {
	if (cubemap.is_valid() && vs()) {
		vs()->free(cubemap);
	}
}

// Also tells whether the server storage exists, since set_side allocates it together with the
// first side.
bool CubeMap::_any_side_valid() const {
	for (int i = 0; i < 6; i++) {
		if (valid[i]) {
			return true;
		}
	}
	return false;
}

// Before the first side there is no storage to change; the flags are kept and passed along when
// set_side allocates it.
void CubeMap::set_flags(uint32_t p_flags) {
	flags = p_flags;
	if (_any_side_valid() && vs()) {
		vs()->texture_set_flags(cubemap, flags);
	}
}

void CubeMap::set_side(int p_side, const Ref<Image> &p_image) {
	ERR_FAIL_COND(p_image.is_null());
	if (p_image->is_empty()) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_image->empty()\" is true.");
		return;
	}
	// Tested before the allocation, so a wrong index does not leave storage behind with no side in
	// it.
	ERR_FAIL_INDEX(p_side, 6);
	ERR_FAIL_NULL(vs());
	// The first side fixes the format and size of the whole cube map. Later sides are sent into
	// that storage, and allocating again for each would lose the ones already there.
	if (!_any_side_valid()) {
		format = p_image->get_format();
		w = p_image->get_width();
		h = p_image->get_height();
		vs()->texture_allocate(cubemap, w, h, 0, format, VisualServer::TEXTURE_TYPE_CUBEMAP, flags);
	}
	vs()->texture_set_data(cubemap, p_image, p_side);
	// Marked last, because _any_side_valid must still be false when the first side asks for
	// storage.
	valid[p_side] = true;
}

Ref<Image> CubeMap::get_side(int p_side) const {
	ERR_FAIL_INDEX_V(p_side, 6, Ref<Image>());
	// A side that was never set gives null rather than whatever the server holds for it.
	if (!valid[p_side] || !vs()) {
		return Ref<Image>();
	}
	return vs()->texture_get_data(cubemap, p_side);
}

void CubeMap::set_path(const String &p_path, bool p_take_over) {
	if (cubemap.is_valid() && vs()) {
		vs()->texture_set_path(cubemap, p_path);
	}
	Resource::set_path(p_path, p_take_over);
}

// Takes the six side names as well as "storage" and "lossy_quality". Unknown names return false,
// which tells the caller that the property is not handled here.
bool CubeMap::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	for (int i = 0; i < 6; i++) {
		if (name == cube_side_names[i]) {
			set_side(i, Ref<Image>::from_variant(p_value));
			return true;
		}
	}
	if (name == "storage") {
		storage = Storage(int(p_value));
		return true;
	}
	if (name == "lossy_quality") {
		lossy_storage_quality = p_value;
		return true;
	}
	return false;
}

bool CubeMap::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	for (int i = 0; i < 6; i++) {
		if (name == cube_side_names[i]) {
			r_ret = get_side(i);
			return true;
		}
	}
	if (name == "storage") {
		r_ret = int(storage);
		return true;
	}
	if (name == "lossy_quality") {
		r_ret = lossy_storage_quality;
		return true;
	}
	return false;
}

void CubeMap::_get_property_list(List<PropertyInfo> *p_list) const {
	for (int i = 0; i < 6; i++) {
		p_list->push_back(PropertyInfo(Variant::OBJECT, cube_side_names[i], PROPERTY_HINT_RESOURCE_TYPE, "Image"));
	}
}

// ---- CameraTexture ----

static Ref<CameraFeed> camera_texture_feed(int p_feed_id) {
	// The feed is looked up by its id at every call and not kept, so a feed that appears or goes
	// away is noticed at once. Without a server or a match the result is null.
	CameraServer *camera_server = CameraServer::get_singleton();
	return camera_server ? camera_server->get_feed_by_id(p_feed_id) : Ref<CameraFeed>();
}

void CameraTexture::set_camera_active(bool p_active) {
	Ref<CameraFeed> feed = camera_texture_feed(camera_feed_id);
	// With no feed the request is dropped and not remembered, so it has to be made again once the
	// feed exists.
	if (feed.is_valid()) {
		feed->set_active(p_active);
	}
}

bool CameraTexture::get_camera_active() const {
	Ref<CameraFeed> feed = camera_texture_feed(camera_feed_id);
	return feed.is_valid() && feed->is_active();
}

RID CameraTexture::get_rid() const {
	Ref<CameraFeed> feed = camera_texture_feed(camera_feed_id);
	// A feed holds two images; any other index shows nothing rather than reading past them.
	return feed.is_valid() ? feed->get_texture(which_feed) : RID();
}

int CameraTexture::get_width() const {
	Ref<CameraFeed> feed = camera_texture_feed(camera_feed_id);
	// A missing feed gives a size of zero here, unlike the proxy and animated textures, which give
	// 1.
	return feed.is_valid() ? feed->get_base_width() : 0;
}

int CameraTexture::get_height() const {
	Ref<CameraFeed> feed = camera_texture_feed(camera_feed_id);
	return feed.is_valid() ? feed->get_base_height() : 0;
}

void CameraTexture::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_camera_feed_id", &CameraTexture::set_camera_feed_id);
	ClassDB::bind_method("get_camera_feed_id", &CameraTexture::get_camera_feed_id);
	ClassDB::bind_method("set_which_feed", &CameraTexture::set_which_feed);
	ClassDB::bind_method("get_which_feed", &CameraTexture::get_which_feed);
	ClassDB::bind_method("set_camera_active", &CameraTexture::set_camera_active);
	ClassDB::bind_method("get_camera_active", &CameraTexture::get_camera_active);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "camera_feed_id"), "set_camera_feed_id", "get_camera_feed_id");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "which_feed"), "set_which_feed", "get_which_feed");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "camera_is_active"), "set_camera_active", "get_camera_active");
}

// ---- ExternalTexture ----

void ExternalTexture::set_size(const Size2 &p_size) {
	// A NaN fails the tests too.
	if (!(p_size.width > 0) || !(p_size.height > 0)) {
		return;
	}
	// Reached only when both sides are above zero; otherwise the former size is kept without a
	// report.
	size = p_size;
	if (vs()) {
		vs()->texture_set_size_override(texture, truncate_int(size.width), truncate_int(size.height), 0);
	}
}

int ExternalTexture::get_external_texture_id() const {
	// The id belongs to the server's graphics side; 0 stands for no server.
	return vs() ? int(vs()->texture_get_texid(texture)) : 0;
}

int ExternalTexture::get_width() const {
	// Fractions are cut off, so a size of 0.5 is accepted by set_size yet reported as 0.
	return truncate_int(size.width);
}

int ExternalTexture::get_height() const {
	return truncate_int(size.height);
}

void ExternalTexture::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_size", &ExternalTexture::set_size);
	ClassDB::bind_method("get_external_texture_id", &ExternalTexture::get_external_texture_id);
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "size"), "set_size", "get_size");
}

ExternalTexture::ExternalTexture() {
	// Storage is allocated at once with the initial size; later size changes only override the
	// reported size.
	if (vs()) {
		texture = vs()->texture_create();
		// Texture type 1 is the external kind, not bound for scripts.
		vs()->texture_allocate(texture, int(size.width), int(size.height), 0, Image::FORMAT_RGBA8, VisualServer::TextureType(1), 0);
	}
}

ExternalTexture::~ExternalTexture() {
	if (vs() && texture.is_valid()) {
		vs()->free(texture);
	}
}

void CubeMap::register_base_extension() {
	// register_methods does not do this, so the extension needs a call of its own to become known.
	ClassDB::register_resource_extension(StringName("cubemap"), StringName("CubeMap"));
}

void ImageTexture::register_base_extension() {
	// Kept apart from register_methods in the same way as for CubeMap.
	ClassDB::register_resource_extension(StringName("tex"), StringName("ImageTexture"));
}
