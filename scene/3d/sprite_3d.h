/*
 * Splits the drawing of a sprite quad between an abstract base and two concrete nodes. The base
 * keeps the settings both kinds share, the mesh and material handles, and the colour links between
 * sprites. A subclass adds where its picture comes from and supplies two pure virtuals:
 * _rebuild_quad, whose work ends in _write_quad, and get_item_rect. Because the rebuild is
 * deferred, the stored bounds can lag behind the settings until it has run.
 */
#ifndef ZARVO_SPRITE_3D_H
#define ZARVO_SPRITE_3D_H

// 2D images shown as one flat textured quad inside a 3D scene. SpriteBase3D owns the
// server mesh (one four-vertex triangle fan, written in place) and the sprite's own
// material, coalesces every change into one deferred rebuild, and passes its modulate
// down to child sprites. Sprite3D shows a frame of one texture, AnimatedSprite3D the
// current frame of a SpriteFrames animation.

#include "core/list.h"
#include "core/math/triangle_mesh.h"
#include "scene/2d/animated_sprite.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/texture.h"
#include "servers/visual_server.h"

class SpriteBase3D : public GeometryInstance {
	ZARVO_CLASS(SpriteBase3D, GeometryInstance);

public:
	// The values index draw_flags, so a new flag goes before FLAG_MAX, which gives the array its
	// length, and needs a start value at the matching position in the initializer; without one it
	// starts false.
	enum DrawFlags : int32_t {
		FLAG_TRANSPARENT,
		FLAG_SHADED,
		FLAG_DOUBLE_SIDED,
		FLAG_MAX,
	};

	enum AlphaCutMode : int32_t {
		ALPHA_CUT_DISABLED,
		ALPHA_CUT_DISCARD,
		ALPHA_CUT_OPAQUE_PREPASS,
	};

private:
	// Mutable so that const queries can fill it. The mesh is derived from the quad, so a cached
	// one is out of date as soon as the quad's shape changes.
	mutable Ref<TriangleMesh> cached_triangle_mesh;
	// Starts true, so the black start value of accumulated_color counts as out of date from the
	// beginning.
	bool color_needs_update = true;
	Color accumulated_color = Color(0, 0, 0, 1);
	// Plain pointers that keep nothing alive: when either sprite goes away or the parent changes,
	// the link has to be undone at both ends, or one of them is left pointing at a dead object.
	SpriteBase3D *sprite_parent = nullptr;
	List<SpriteBase3D *> sprite_children;
	// This sprite's own element in the parent's child list, which allows erasing it without a
	// search.
	List<SpriteBase3D *>::Element *entry_in_parent = nullptr;

	bool centered = true;
	Vector2 offset;
	bool flip_h = false;
	bool flip_v = false;
	Color modulate = Color(1, 1, 1, 1);
	float opacity = 1.0f;
	Vector3::Axis axis = Vector3::AXIS_Z;
	float pixel_size = 0.01f;
	AABB quad_aabb;
	RID quad_mesh;
	RID sprite_material;
	// In DrawFlags order: transparent on, shaded off, double-sided on.
	bool draw_flags[FLAG_MAX] = { true, false, true };
	AlphaCutMode alpha_cut = ALPHA_CUT_DISABLED;
	SpatialMaterial::BillboardMode billboard = SpatialMaterial::BILLBOARD_DISABLED;
	bool update_queued = false;
	// One slot for each VisualServer array type, zero until filled in.
	uint32_t attribute_offsets[VisualServer::ARRAY_MAX] = {};
	PoolByteArray vertex_bytes;
	uint32_t vertex_stride = 0;
	uint32_t surface_format = 0;

	// A child's colour includes its parent's, so a change here puts the colours of the whole
	// subtree out of date, not just this sprite's.
	void _mark_color_dirty_recursive();

protected:
	static void register_methods();
	void _notification(int p_what);

	Color _get_accumulated_color();
	// The common end of every rebuild: the four vertex records, their bounds and the
	// material, from the final rectangle and source rectangle in texture pixels.
	void _write_quad(const Ref<Texture> &p_texture, const Rect2 &p_rect, const Rect2 &p_src_rect, int8_t p_tangent_sign);
	RID get_quad_mesh() const { return quad_mesh; }
	RID get_sprite_material() const { return sprite_material; }
	virtual void _rebuild_quad() = 0;

public:
	// Returns the stored box without computing anything, so between a setter and the deferred
	// rebuild it still describes the previous quad.
	AABB get_aabb() const override { return quad_aabb; }
	PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;
	virtual Rect2 get_item_rect() const = 0;

	void set_centered(bool p_center);
	bool is_centered() const { return centered; }
	void set_offset(const Vector2 &p_offset);
	Vector2 get_offset() const { return offset; }
	void set_flip_h(bool p_flip);
	bool is_flipped_h() const { return flip_h; }
	void set_flip_v(bool p_flip);
	bool is_flipped_v() const { return flip_v; }
	void set_modulate(const Color &p_color);
	Color get_modulate() const { return modulate; }
	void set_opacity(float p_amount);
	float get_opacity() const { return opacity; }
	void set_pixel_size(float p_amount);
	float get_pixel_size() const { return pixel_size; }
	void set_axis(Vector3::Axis p_axis);
	Vector3::Axis get_axis() const { return axis; }
	void set_draw_flag(DrawFlags p_flag, bool p_enable);
	bool get_draw_flag(DrawFlags p_flag) const;
	void set_alpha_cut_mode(AlphaCutMode p_mode);
	AlphaCutMode get_alpha_cut_mode() const { return alpha_cut; }
	void set_billboard_mode(SpatialMaterial::BillboardMode p_mode);
	SpatialMaterial::BillboardMode get_billboard_mode() const { return billboard; }

	Ref<TriangleMesh> generate_triangle_mesh() const;
	void _queue_update();
	void _im_update();
	bool is_update_queued() const { return update_queued; }

	SpriteBase3D();
	~SpriteBase3D() override;
};

class Sprite3D : public SpriteBase3D {
	ZARVO_CLASS(Sprite3D, SpriteBase3D);

	Ref<Texture> texture;
	bool region = false;
	Rect2 region_rect;
	// With the start values of one row and one column the grid has a single cell, and 0 is its
	// index.
	int frame = 0;
	int vframes = 1;
	int hframes = 1;

protected:
	static void register_methods();
	void _rebuild_quad() override;
	void validate_property(PropertyInfo &p_property) const override;

public:
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_region(bool p_region);
	bool is_region() const { return region; }
	void set_region_rect(const Rect2 &p_rect);
	Rect2 get_region_rect() const { return region_rect; }
	void set_frame(int p_frame);
	int get_frame() const { return frame; }
	void set_frame_coords(const Vector2 &p_coord);
	Vector2 get_frame_coords() const;
	void set_vframes(int p_amount);
	int get_vframes() const { return vframes; }
	void set_hframes(int p_amount);
	int get_hframes() const { return hframes; }
	Rect2 get_item_rect() const override;
};

class AnimatedSprite3D : public SpriteBase3D {
	ZARVO_CLASS(AnimatedSprite3D, SpriteBase3D);

	Ref<SpriteFrames> frames;
	bool playing = false;
	// The picture shown is picked by animation and frame together, so a frame index has meaning
	// only within the chosen animation.
	StringName animation = "default";
	int frame = 0;
	float frame_time_left = 0.0f;

	void _restart_frame_timer();

protected:
	static void register_methods();
	void _notification(int p_what);
	void _rebuild_quad() override;
	void validate_property(PropertyInfo &p_property) const override;

public:
	void set_sprite_frames(const Ref<SpriteFrames> &p_frames);
	Ref<SpriteFrames> get_sprite_frames() const { return frames; }
	void set_animation(const StringName &p_animation);
	StringName get_animation() const { return animation; }
	void _set_playing(bool p_playing);
	// Reads the same flag as is_playing, so the two cannot disagree.
	bool _is_playing() const { return playing; }
	void play(const StringName &p_animation = StringName());
	void stop();
	bool is_playing() const { return playing; }
	void set_frame(int p_frame);
	int get_frame() const { return frame; }
	float get_frame_time_left() const { return frame_time_left; }
	void _res_changed();
	Rect2 get_item_rect() const override;
	String get_configuration_warning() const override;
};

#endif // ZARVO_SPRITE_3D_H
