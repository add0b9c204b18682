#ifndef ZARVO_TEXTURE_H
#define ZARVO_TEXTURE_H

// Textures as scenes and scripts see them: a size, flags and a server texture to draw
// with. Image and stream textures keep their pixels in the visual server, which the
// headless back end holds on to for read-back; atlas, mesh, large, proxy and animated
// textures show other textures.

#include "core/color.h"
#include "core/dictionary.h"
#include "core/image.h"
#include "core/io/resource_loader.h"
#include "core/math/rect2.h"
#include "core/math/vector2.h"
#include "core/os/file_access.h"
#include "core/os/mutex.h"
#include "core/resource.h"
#include "scene/resources/bit_map.h"
#include "scene/resources/mesh.h"

class Texture : public Resource {
	ZARVO_CLASS(Texture, Resource);

protected:
	static void register_methods();

	// The opacity test of textures that hold their own pixels: a bit mask of the image's
	// alpha, built on the first query and kept in r_cache until the texture drops it.
	bool _alpha_cache_opaque(Ref<BitMap> &r_cache, int p_width, int p_height, int p_x, int p_y) const;

	// The textures this one shows (its atlas, base, pieces or frames), for the cycle
	// test.
	virtual void _get_shown_textures(Vector<const Texture *> &r_list) const { (void)r_list; }

	// True when showing p_texture would make this texture show itself: a texture that
	// shows itself, directly or through others, would recurse without end on every query.
	bool _would_show_itself(const Ref<Texture> &p_texture) const;

public:
	enum Flags {
		FLAG_MIPMAPS = 1,
		FLAG_REPEAT = 2,
		FLAG_FILTER = 4,
		FLAG_ANISOTROPIC_FILTER = 8,
		FLAG_CONVERT_TO_LINEAR = 16,
		FLAG_MIRRORED_REPEAT = 32,
		FLAG_VIDEO_SURFACE = 2048,
		FLAGS_DEFAULT = FLAG_MIPMAPS | FLAG_REPEAT | FLAG_FILTER,
	};

	// Every texture is saved under its family's name, so one kind can stand in for another.
	String get_saved_class() const override { return "Texture"; }
	RID get_rid() const override = 0;
	virtual int get_width() const = 0;
	virtual int get_height() const = 0;
	virtual Size2 get_size() const;
	virtual bool is_pixel_opaque(int p_x, int p_y) const;
	virtual bool has_alpha() const = 0;
	virtual void set_flags(uint32_t p_flags) = 0;
	virtual uint32_t get_flags() const = 0;

	virtual void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1, 1), bool p_transpose = false,
			const Ref<Texture> &p_normal_map = Ref<Texture>()) const;
	virtual void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1, 1),
			bool p_transpose = false, const Ref<Texture> &p_normal_map = Ref<Texture>()) const;
	virtual void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1, 1),
			bool p_transpose = false, const Ref<Texture> &p_normal_map = Ref<Texture>(), bool p_clip_uv = true) const;
	virtual bool map_rect_region(const Rect2 &p_rect, const Rect2 &p_src_rect, Rect2 &r_rect, Rect2 &r_src_rect) const;

	virtual Ref<Image> get_data() const { return Ref<Image>(); }

	// The server handle of a normal map argument: none for a null reference.
	static RID normal_map_rid(const Ref<Texture> &p_normal_map) {
		return p_normal_map.is_valid() ? p_normal_map->get_rid() : RID();
	}

	Texture() = default;
};

class ImageTexture : public Texture {
	ZARVO_CLASS(ImageTexture, Texture);

public:
	// Files of the class and of its descendants are "*.tex" in the binary format.
	static void register_base_extension();

	enum Storage : int {
		STORAGE_RAW,
		STORAGE_COMPRESS_LOSSY,
		STORAGE_COMPRESS_LOSSLESS
	};

private:
	RID texture;
	Image::Format format = Image::FORMAT_L8;
	uint32_t flags = FLAGS_DEFAULT;
	int w = 0;
	int h = 0;
	Storage storage = STORAGE_RAW;
	float lossy_storage_quality = 0.7f;
	mutable Ref<BitMap> alpha_cache;
	bool image_stored = false;

	void _reload_hook(const RID &p_hook);

protected:
	static void register_methods();
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	void create(int p_width, int p_height, Image::Format p_format, uint32_t p_flags = FLAGS_DEFAULT);
	void create_from_image(const Ref<Image> &p_image, uint32_t p_flags = FLAGS_DEFAULT);
	Image::Format get_format() const { return format; }
	Error load(const String &p_path);
	void set_data(const Ref<Image> &p_image);

	void set_storage(int p_storage) { storage = Storage(p_storage); }
	int get_storage() const { return storage; }
	void set_lossy_storage_quality(float p_quality) { lossy_storage_quality = p_quality; }
	float get_lossy_storage_quality() const { return lossy_storage_quality; }
	void set_size_override(const Size2 &p_size);

	RID get_rid() const override { return texture; }
	int get_width() const override { return w; }
	int get_height() const override { return h; }
	bool is_pixel_opaque(int p_x, int p_y) const override;
	bool has_alpha() const override { return format == Image::FORMAT_LA8 || format == Image::FORMAT_RGBA8; }
	void set_flags(uint32_t p_flags) override;
	uint32_t get_flags() const override { return flags; }

	void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1, 1), bool p_transpose = false,
			const Ref<Texture> &p_normal_map = Ref<Texture>()) const override;
	void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1, 1),
			bool p_transpose = false, const Ref<Texture> &p_normal_map = Ref<Texture>()) const override;
	void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1, 1),
			bool p_transpose = false, const Ref<Texture> &p_normal_map = Ref<Texture>(), bool p_clip_uv = true) const override;

	// The image the server holds; null until image data was uploaded.
	Ref<Image> get_data() const override;

	String base_extension() const override { return "tex"; }
	void set_path(const String &p_path, bool p_take_over = false) override;
	void reload_from_disk() override;

	ImageTexture();
	~ImageTexture() override;
};

class StreamTexture : public Texture {
	ZARVO_CLASS(StreamTexture, Texture);

public:
	// The data format word of a stream texture file.
	enum DataFormat {
		FORMAT_MASK_IMAGE_FORMAT = 0xFFFFF,
		FORMAT_BIT_PNG = 0x100000,
		FORMAT_BIT_WEBP = 0x200000,
		FORMAT_BIT_HAS_MIPMAPS = 0x800000,
	};
	enum {
		// A texture has at most one level per halving of a 16384-pixel side, plus one.
		MAX_LEVELS = 32,
	};

private:
	String path_to_file;
	RID texture;
	Image::Format format = Image::FORMAT_MAX;
	uint32_t flags = 0;
	int w = 0;
	int h = 0;
	mutable Ref<BitMap> alpha_cache;

	// Reads and decodes a whole file; leaves this texture as it is.
	static Error _read_file(FileAccess *p_file, int &r_width, int &r_height, uint32_t &r_flags, int &r_custom_width,
			int &r_custom_height, Ref<Image> &r_image);

protected:
	static void register_methods();

public:
	Error load(const String &p_path);
	// The same over an open file (closed by the call); p_path is what the texture records.
	Error load_from_file(FileAccess *p_file, const String &p_path);
	String get_load_path() const { return path_to_file; }
	Image::Format get_format() const { return format; }

	RID get_rid() const override { return texture; }
	int get_width() const override { return w; }
	int get_height() const override { return h; }
	bool is_pixel_opaque(int p_x, int p_y) const override;
	bool has_alpha() const override;
	void set_flags(uint32_t p_flags) override;
	uint32_t get_flags() const override { return flags; }

	void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1, 1), bool p_transpose = false,
			const Ref<Texture> &p_normal_map = Ref<Texture>()) const override;
	void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1, 1),
			bool p_transpose = false, const Ref<Texture> &p_normal_map = Ref<Texture>()) const override;
	void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1, 1),
			bool p_transpose = false, const Ref<Texture> &p_normal_map = Ref<Texture>(), bool p_clip_uv = true) const override;

	Ref<Image> get_data() const override;

	void set_path(const String &p_path, bool p_take_over = false) override;
	void reload_from_disk() override;
	void validate_property(PropertyInfo &p_property) const override;

	StreamTexture();
	~StreamTexture() override;
};

class ResourceFormatLoaderStreamTexture : public ResourceFormatLoader {
public:
	Ref<Resource> load(const String &p_path, const String &p_original_path = String(), Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
};

class AtlasTexture : public Texture {
	ZARVO_CLASS(AtlasTexture, Texture);

	Ref<Texture> atlas;
	Rect2 region;
	Rect2 margin;
	bool filter_clip = false;

	// The region with a zero side standing for the atlas's side.
	Rect2 _filled_region() const;

protected:
	static void register_methods();
	void _get_shown_textures(Vector<const Texture *> &r_list) const override;

public:
	void set_atlas(const Ref<Texture> &p_atlas);
	Ref<Texture> get_atlas() const { return atlas; }
	void set_region(const Rect2 &p_region);
	Rect2 get_region() const { return region; }
	void set_margin(const Rect2 &p_margin);
	Rect2 get_margin() const { return margin; }
	void set_filter_clip(bool p_enable);
	bool has_filter_clip() const { return filter_clip; }

	RID get_rid() const override;
	int get_width() const override;
	int get_height() const override;
	bool is_pixel_opaque(int p_x, int p_y) const override;
	bool has_alpha() const override;
	void set_flags(uint32_t p_flags) override;
	uint32_t get_flags() const override;

	void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1, 1), bool p_transpose = false,
			const Ref<Texture> &p_normal_map = Ref<Texture>()) const override;
	void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1, 1),
			bool p_transpose = false, const Ref<Texture> &p_normal_map = Ref<Texture>()) const override;
	void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1, 1),
			bool p_transpose = false, const Ref<Texture> &p_normal_map = Ref<Texture>(), bool p_clip_uv = true) const override;
	bool map_rect_region(const Rect2 &p_rect, const Rect2 &p_src_rect, Rect2 &r_rect, Rect2 &r_src_rect) const override;

	String base_extension() const override { return "atlastex"; }

	AtlasTexture() = default;
};

class MeshTexture : public Texture {
	ZARVO_CLASS(MeshTexture, Texture);

	Ref<Texture> base_texture;
	Ref<Mesh> mesh;
	int image_width = 0;
	int image_height = 0;

	void _draw_into(RID p_canvas_item, const Rect2 &p_rect, const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map) const;

protected:
	static void register_methods();

public:
	void set_mesh(const Ref<Mesh> &p_mesh);
	Ref<Mesh> get_mesh() const { return mesh; }
	void set_image_size(const Size2 &p_size);
	Size2 get_image_size() const { return Size2(float(image_width), float(image_height)); }
	void set_base_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_base_texture() const { return base_texture; }

	RID get_rid() const override { return RID(); }
	int get_width() const override { return image_width; }
	int get_height() const override { return image_height; }
	bool has_alpha() const override { return false; }
	void set_flags(uint32_t p_flags) override { (void)p_flags; }
	uint32_t get_flags() const override { return 0; }

	void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1, 1), bool p_transpose = false,
			const Ref<Texture> &p_normal_map = Ref<Texture>()) const override;
	void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1, 1),
			bool p_transpose = false, const Ref<Texture> &p_normal_map = Ref<Texture>()) const override;
	void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1, 1),
			bool p_transpose = false, const Ref<Texture> &p_normal_map = Ref<Texture>(), bool p_clip_uv = true) const override;

	String base_extension() const override { return "meshtex"; }

	MeshTexture() = default;
};

class LargeTexture : public Texture {
	ZARVO_CLASS(LargeTexture, Texture);

	struct Piece {
		Point2 offset;
		Ref<Texture> texture;
	};
	Vector<Piece> pieces;
	int size_width = 0;
	int size_height = 0;

protected:
	static void register_methods();
	void _get_shown_textures(Vector<const Texture *> &r_list) const override;

public:
	int add_piece(const Point2 &p_offset, const Ref<Texture> &p_texture);
	void set_piece_offset(int p_idx, const Point2 &p_offset);
	void set_piece_texture(int p_idx, const Ref<Texture> &p_texture);
	void set_size(const Size2 &p_size);
	void clear();
	int get_piece_count() const { return pieces.size(); }
	Point2 get_piece_offset(int p_idx) const;
	Ref<Texture> get_piece_texture(int p_idx) const;
	void _set_data(const Array &p_array);
	Array _get_data() const;

	RID get_rid() const override { return RID(); }
	int get_width() const override { return size_width; }
	int get_height() const override { return size_height; }
	bool is_pixel_opaque(int p_x, int p_y) const override;
	bool has_alpha() const override;
	void set_flags(uint32_t p_flags) override;
	uint32_t get_flags() const override;

	void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1, 1), bool p_transpose = false,
			const Ref<Texture> &p_normal_map = Ref<Texture>()) const override;
	void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1, 1),
			bool p_transpose = false, const Ref<Texture> &p_normal_map = Ref<Texture>()) const override;
	void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1, 1),
			bool p_transpose = false, const Ref<Texture> &p_normal_map = Ref<Texture>(), bool p_clip_uv = true) const override;

	String base_extension() const override { return "largetex"; }

	LargeTexture() = default;
};

class ProxyTexture : public Texture {
	ZARVO_CLASS(ProxyTexture, Texture);

	RID proxy;
	Ref<Texture> base;

protected:
	static void register_methods();
	void _get_shown_textures(Vector<const Texture *> &r_list) const override;

public:
	void set_base(const Ref<Texture> &p_texture);
	Ref<Texture> get_base() const { return base; }

	RID get_rid() const override { return proxy; }
	int get_width() const override;
	int get_height() const override;
	bool has_alpha() const override;
	void set_flags(uint32_t p_flags) override { (void)p_flags; }
	uint32_t get_flags() const override;

	ProxyTexture();
	~ProxyTexture() override;
};

class AnimatedTexture : public Texture {
	ZARVO_CLASS(AnimatedTexture, Texture);

public:
	enum {
		MAX_FRAMES = 256
	};

private:
	RWLock rw_lock;
	RID proxy;
	struct Frame {
		Ref<Texture> texture;
		float delay_sec = 0.0f;
	};
	Frame frames[MAX_FRAMES];
	int frame_count = 1;
	int current_frame = 0;
	bool pause = false;
	bool oneshot = false;
	float fps = 4.0f;
	float time = 0.0f;
	uint64_t prev_ticks = 0;

protected:
	static void register_methods();
	void _get_shown_textures(Vector<const Texture *> &r_list) const override;
	// The playback clock, in microseconds.
	virtual uint64_t _get_ticks_usec() const;

public:
	void set_frames(int p_frames);
	int get_frames() const { return frame_count; }
	void set_current_frame(int p_frame);
	int get_current_frame() const { return current_frame; }
	void set_pause(bool p_pause);
	bool get_pause() const { return pause; }
	void set_oneshot(bool p_oneshot);
	bool get_oneshot() const { return oneshot; }
	void set_fps(float p_fps);
	float get_fps() const { return fps; }
	void set_frame_texture(int p_frame, const Ref<Texture> &p_texture);
	Ref<Texture> get_frame_texture(int p_frame) const;
	void set_frame_delay(int p_frame, float p_delay_sec);
	float get_frame_delay(int p_frame) const;

	// One playback step: spends the time since the last one on frame changes and links
	// the proxy to the current frame.
	void _update_proxy();

	RID get_rid() const override { return proxy; }
	int get_width() const override;
	int get_height() const override;
	bool is_pixel_opaque(int p_x, int p_y) const override;
	bool has_alpha() const override;
	void set_flags(uint32_t p_flags) override { (void)p_flags; }
	uint32_t get_flags() const override;
	Ref<Image> get_data() const override;

	void validate_property(PropertyInfo &p_property) const override;

	AnimatedTexture();
	~AnimatedTexture() override;
};

// Equally sized layers in one server texture: the depth slices of a Texture3D or the
// layers of a TextureArray. Not a Texture: it is never drawn on a canvas.
class TextureLayered : public Resource {
	ZARVO_CLASS(TextureLayered, Resource);

public:
	enum Flags {
		FLAG_MIPMAPS = 1,
		FLAG_REPEAT = 2,
		FLAG_FILTER = 4,
		FLAGS_DEFAULT = FLAG_FILTER,
	};

	// A layered file as read, before any of it reaches the texture.
	struct FileData {
		int width = 0;
		int height = 0;
		int depth = 0;
		uint32_t flags = 0;
		Image::Format format = Image::FORMAT_MAX;
		Vector<Ref<Image>> layers;
	};

private:
	bool is_3d;
	RID texture;
	Image::Format format = Image::FORMAT_MAX;
	uint32_t flags = FLAGS_DEFAULT;
	int width = 0;
	int height = 0;
	int depth = 0;

	// Reads and decodes a whole layered file; leaves this texture as it is.
	Error _read_file(FileAccess *p_file, FileData &r_data) const;

protected:
	static void register_methods();

public:
	void create(uint32_t p_width, uint32_t p_height, uint32_t p_depth, int p_format, uint32_t p_flags = FLAGS_DEFAULT);
	void set_layer_data(const Ref<Image> &p_image, int p_layer);
	Ref<Image> get_layer_data(int p_layer) const;
	void set_data_partial(const Ref<Image> &p_image, int p_x_ofs, int p_y_ofs, int p_layer, int p_mipmap = 0);

	void set_flags(uint32_t p_flags);
	uint32_t get_flags() const { return flags; }
	Image::Format get_format() const { return format; }
	int get_width() const { return width; }
	int get_height() const { return height; }
	int get_depth() const { return depth; }

	void _set_data(const Dictionary &p_data);
	Dictionary _get_data() const;

	// Reads a ".tex3d" or ".texarr" file into this texture; a file that fails leaves the
	// texture as it was.
	Error load(const String &p_path);
	// The same over an open file, which the call closes.
	Error load_from_file(FileAccess *p_file);

	RID get_rid() const override { return texture; }
	void set_path(const String &p_path, bool p_take_over = false) override;
	void reload_from_disk() override;

	explicit TextureLayered(bool p_3d = false);
	~TextureLayered() override;
};

class Texture3D : public TextureLayered {
	ZARVO_CLASS(Texture3D, TextureLayered);

public:
	Texture3D() :
			TextureLayered(true) {}
};

class TextureArray : public TextureLayered {
	ZARVO_CLASS(TextureArray, TextureLayered);

public:
	TextureArray() :
			TextureLayered(false) {}
};

class ResourceFormatLoaderTextureLayered : public ResourceFormatLoader {
public:
	Ref<Resource> load(const String &p_path, const String &p_original_path = String(), Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
};

// Six images, one a side of a cube, in one cube texture of the server.
class CubeMap : public Resource {
	ZARVO_CLASS(CubeMap, Resource);

public:
	// Files of the class and of its descendants are "*.cubemap" in the binary format.
	static void register_base_extension();

	enum Storage : int {
		STORAGE_RAW,
		STORAGE_COMPRESS_LOSSY,
		STORAGE_COMPRESS_LOSSLESS
	};
	enum Side {
		SIDE_LEFT,
		SIDE_RIGHT,
		SIDE_BOTTOM,
		SIDE_TOP,
		SIDE_FRONT,
		SIDE_BACK
	};
	enum Flags {
		FLAG_MIPMAPS = 1,
		FLAG_REPEAT = 2,
		FLAG_FILTER = 4,
		FLAGS_DEFAULT = 7,
	};

private:
	bool valid[6] = { false, false, false, false, false, false };
	RID cubemap;
	Image::Format format = Image::FORMAT_BPTC_RGBA;
	uint32_t flags = FLAGS_DEFAULT;
	int w = 0;
	int h = 0;
	Storage storage = STORAGE_RAW;
	float lossy_storage_quality = 0.7f;

	bool _any_side_valid() const;

protected:
	static void register_methods();
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	int get_width() const { return w; }
	int get_height() const { return h; }
	void set_flags(uint32_t p_flags);
	uint32_t get_flags() const { return flags; }
	void set_side(int p_side, const Ref<Image> &p_image);
	Ref<Image> get_side(int p_side) const;
	void set_storage(int p_storage) { storage = Storage(p_storage); }
	int get_storage() const { return storage; }
	void set_lossy_storage_quality(float p_quality) { lossy_storage_quality = p_quality; }
	float get_lossy_storage_quality() const { return lossy_storage_quality; }

	RID get_rid() const override { return cubemap; }
	void set_path(const String &p_path, bool p_take_over = false) override;
	String base_extension() const override { return "cubemap"; }

	CubeMap();
	~CubeMap() override;
};

// Shows one image of a camera feed. It owns no server texture: every query looks the feed
// up by id, so the texture follows the feed's images as they change.
class CameraTexture : public Texture {
	ZARVO_CLASS(CameraTexture, Texture);

	int camera_feed_id = 0;
	int which_feed = 0;

protected:
	static void register_methods();

public:
	void set_camera_feed_id(int p_new_id) { camera_feed_id = p_new_id; }
	int get_camera_feed_id() const { return camera_feed_id; }
	void set_which_feed(int p_which) { which_feed = p_which; }
	int get_which_feed() const { return which_feed; }
	void set_camera_active(bool p_active);
	bool get_camera_active() const;

	// None for a missing feed and for an image index the feed does not have.
	RID get_rid() const override;
	int get_width() const override;
	int get_height() const override;
	bool has_alpha() const override { return false; }
	void set_flags(uint32_t p_flags) override { (void)p_flags; }
	uint32_t get_flags() const override { return 0; }

	CameraTexture() = default;
	~CameraTexture() override = default;
};

// A server texture of the external type, whose pixels come from outside the engine; its
// back-end id lets that outside code address it.
class ExternalTexture : public Texture {
	ZARVO_CLASS(ExternalTexture, Texture);

	RID texture;
	Size2 size = Size2(1, 1);

protected:
	static void register_methods();

public:
	// Ignores a size that is not positive on both axes.
	void set_size(const Size2 &p_size);
	int get_external_texture_id() const;

	RID get_rid() const override { return texture; }
	int get_width() const override;
	int get_height() const override;
	Size2 get_size() const override { return size; }
	bool has_alpha() const override { return true; }
	void set_flags(uint32_t p_flags) override { (void)p_flags; }
	uint32_t get_flags() const override { return 0; }

	ExternalTexture();
	~ExternalTexture() override;
};

#endif // ZARVO_TEXTURE_H
