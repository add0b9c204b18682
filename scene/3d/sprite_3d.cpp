/*
 * Draws textures as flat quads in 3D space. Setters store a value and queue one deferred
 * _im_update, which calls the subclass's _rebuild_quad to pick a texture and its rectangles;
 * _write_quad then patches four vertices into a kept byte buffer and sends it to the visual
 * server. Modulate colours multiply down a chain of directly nested sprites, cached behind a dirty
 * flag. Sprite3D shows one cell of a texture grid, while AnimatedSprite3D takes its textures from
 * a SpriteFrames resource and advances the frame with the idle time.
 */
#include "scene/3d/sprite_3d.h"

#include <cmath>
#include <cstring>

#include "core/class_db.h"
#include "core/math/saturating_int.h"
#include "scene/scene_string_names.h"

namespace {

// Passed to the object model as it is; the runtime gives it no meaning of its own.
const uint32_t USAGE_BIT_25 = 1u << 25;

// Normals, tangents and colours are stored in four bytes each; positions and UVs stay
// 32-bit floats.
const uint32_t QUAD_COMPRESS_FLAGS = VisualServer::ARRAY_COMPRESS_NORMAL | VisualServer::ARRAY_COMPRESS_TANGENT |
		VisualServer::ARRAY_COMPRESS_COLOR | VisualServer::ARRAY_COMPRESS_TEX_UV2 |
		VisualServer::ARRAY_COMPRESS_WEIGHTS;

// A frame advance loop never runs more steps than this in one call: a tiny frame duration
// against a long idle frame would otherwise spin, or never use the time up at all.
const int MAX_ADVANCES_PER_CALL = 4096;

// May be null, so the constructor, the destructor and _write_quad each test the result before they
// use it.
VisualServer *vs() {
	return VisualServer::get_singleton();
}

// The material parameter every texture change sets, interned once.
const StringName &texture_albedo_name() {
	static const StringName name = StringName(StaticCString::create("texture_albedo"));
	return name;
}

// Maps -1 to 1 onto a signed byte: 1 becomes 127 and -1 becomes -127. The clamp keeps the product
// inside the range of the cast.
int8_t pack_signed(float p_value) {
	return int8_t(CLAMP(p_value * 127.0f, -128.0f, 127.0f));
}

// A colour or an opacity from a script may be any real: the conversion saturates (NaN
// gives 0) before the clamp, where a plain cast of a value past the int range is undefined.
uint8_t pack_unsigned(float p_value) {
	// The fraction is cut off: 0.5 gives 127.5 and is stored as 127, while 2.0 gives 510 and is
	// clamped to 255.
	return uint8_t(CLAMP(saturating_int32(double(p_value) * 255.0), 0, 255));
}

// Places a 2D point on the plane through the origin that is perpendicular to the axis. The point
// (2, 3) becomes (0, 3, -2) for X, (2, 0, -3) for Y and (2, 3, 0) for Z. The signs are chosen so
// that the first direction crossed with the second gives the positive axis, which keeps the corner
// winding the same for all three.
Vector3 plane_point(Vector3::Axis p_axis, float p_a, float p_b) {
	switch (p_axis) {
		case Vector3::AXIS_X:
			return Vector3(0, p_b, -p_a);
		case Vector3::AXIS_Y:
			return Vector3(p_a, 0, -p_b);
		default:
			return Vector3(p_a, p_b, 0);
	}
}

// The quad corners in fan order, from a rectangle in texture pixels.
void quad_corners(Vector3::Axis p_axis, const Rect2 &p_rect, float p_pixel_size, Vector3 r_corners[4]) {
	const float x0 = p_rect.position.x * p_pixel_size;
	const float x1 = (p_rect.position.x + p_rect.size.x) * p_pixel_size;
	const float y0 = p_rect.position.y * p_pixel_size;
	const float y1 = (p_rect.position.y + p_rect.size.y) * p_pixel_size;
	// Starts at low x and high y, then goes to high x, and returns along low y. The UVs in
	// _write_quad rely on this order. A rectangle at (-32, -32) of 64 by 64 pixels with a pixel
	// size of 0.01 puts this first corner at (-0.32, 0.32) on the plane.
	r_corners[0] = plane_point(p_axis, x0, y1);
	r_corners[1] = plane_point(p_axis, x1, y1);
	r_corners[2] = plane_point(p_axis, x1, y0);
	r_corners[3] = plane_point(p_axis, x0, y0);
}

} // namespace

// ---- SpriteBase3D ----

SpriteBase3D::SpriteBase3D() {
	VisualServer *server = vs();
	// Without a server the sprite gets no mesh or material, and the setters still work on the
	// stored values.
	if (!server) {
		return;
	}
	// Each sprite owns its material, so its texture can differ from that of other sprites. The
	// shader is set later, in _write_quad.
	sprite_material = server->material_create();
	server->material_set_param(sprite_material, "albedo", Color(1, 1, 1, 1));
	server->material_set_param(sprite_material, "specular", 0.5);
	server->material_set_param(sprite_material, "metallic", 0.0);
	server->material_set_param(sprite_material, "roughness", 1.0);
	server->material_set_param(sprite_material, "uv1_offset", Vector3(0, 0, 0));
	server->material_set_param(sprite_material, "uv1_scale", Vector3(1, 1, 1));
	server->material_set_param(sprite_material, "uv2_offset", Vector3(0, 0, 0));
	server->material_set_param(sprite_material, "uv2_scale", Vector3(1, 1, 1));
	server->material_set_param(sprite_material, "alpha_scissor_threshold", 0.98);

	quad_mesh = server->mesh_create();
	// The contents are placeholders: this surface exists to fix the vertex layout and the buffer
	// size. Real values are written over it by _write_quad.
	PoolVector3Array vertices;
	PoolVector3Array normals;
	PoolRealArray tangents;
	PoolColorArray colors;
	PoolVector2Array uvs;
	for (int i = 0; i < 4; i++) {
		vertices.push_back(Vector3());
		normals.push_back(Vector3());
		colors.push_back(Color(1, 1, 1, 1));
		uvs.push_back(Vector2());
		// Four floats per vertex: the tangent direction and a sign.
		for (int j = 0; j < 4; j++) {
			tangents.push_back(0.0f);
		}
	}
	Array arrays;
	arrays.resize(VisualServer::ARRAY_MAX);
	arrays[VisualServer::ARRAY_VERTEX] = vertices;
	arrays[VisualServer::ARRAY_NORMAL] = normals;
	arrays[VisualServer::ARRAY_TANGENT] = tangents;
	arrays[VisualServer::ARRAY_COLOR] = colors;
	arrays[VisualServer::ARRAY_TEX_UV] = uvs;
	// The four vertices are drawn in order as a fan, so no index array is passed.
	server->mesh_add_surface_from_arrays(quad_mesh, VisualServer::PRIMITIVE_TRIANGLE_FAN, arrays, Array(),
			QUAD_COMPRESS_FLAGS);

	// The layout is read back from the server instead of being assumed here. _write_quad finds
	// each attribute at vertex number times vertex_stride plus that attribute's offset.
	const int vertex_count = server->mesh_surface_get_array_len(quad_mesh, 0);
	const int index_count = server->mesh_surface_get_array_index_len(quad_mesh, 0);
	surface_format = server->mesh_surface_get_format(quad_mesh, 0);
	// These bytes stay with the sprite and are patched in place, so an update needs no new
	// surface.
	vertex_bytes = server->mesh_surface_get_array(quad_mesh, 0);
	vertex_stride = server->mesh_surface_make_offsets_from_format(surface_format, vertex_count, index_count,
			attribute_offsets);
	set_base(quad_mesh);
}

SpriteBase3D::~SpriteBase3D() {
	if (VisualServer *server = vs()) {
		// The instance outlives this part of the object: detached first, it never updates
		// against the freed mesh when it is freed itself.
		if (get_base() == quad_mesh) {
			set_base(RID());
		}
		server->free(quad_mesh);
		server->free(sprite_material);
	}
}

// Reports no geometry to callers that collect faces; the shape used for picking comes from
// generate_triangle_mesh.
PoolVector<Face3> SpriteBase3D::get_faces(uint32_t) const {
	return PoolVector<Face3>();
}

void SpriteBase3D::_notification(int p_what) {
	if (p_what == NOTIFICATION_ENTER_TREE) {
		// A deferred call that is already waiting will do the rebuild, so it is done here just
		// when none is queued.
		if (!update_queued) {
			_im_update();
		}
		// Only a direct parent that is itself a sprite is linked. A node of another type in
		// between ends the colour chain, and this sprite then starts from white.
		sprite_parent = Object::cast_to<SpriteBase3D>(get_parent());
		if (sprite_parent) {
			// The list element is kept so that leaving the tree can remove this entry without
			// searching the parent's list.
			entry_in_parent = sprite_parent->sprite_children.push_back(this);
		}
	} else if (p_what == NOTIFICATION_EXIT_TREE) {
		// Both pointers are raw. They are cleared together, so nothing follows them once the
		// sprite has left its parent.
		if (sprite_parent) {
			sprite_parent->sprite_children.erase(entry_in_parent);
			sprite_parent = nullptr;
			entry_in_parent = nullptr;
		}
	}
}

// Multiplies this sprite's modulate with the accumulated colour of its sprite parent, climbing
// until it meets a clean cache or the top of the chain. A parent at (1, 0.5, 1, 0.5) and a child
// modulate of (0.5, 0.5, 1, 1) give (0.5, 0.25, 1, 0.5). Opacity is left out, so it does not pass
// on to children.
Color SpriteBase3D::_get_accumulated_color() {
	if (!color_needs_update) {
		return accumulated_color;
	}
	Color base(1, 1, 1, 1);
	if (sprite_parent) {
		base = sprite_parent->_get_accumulated_color();
	}
	accumulated_color = Color(base.r * modulate.r, base.g * modulate.g, base.b * modulate.b, base.a * modulate.a);
	color_needs_update = false;
	return accumulated_color;
}

void SpriteBase3D::_mark_color_dirty_recursive() {
	// The walk stops at a node that is already dirty. This relies on a sprite becoming clean only
	// through _get_accumulated_color, which cleans its linked sprite parents first.
	if (color_needs_update) {
		return;
	}
	color_needs_update = true;
	// The colour is baked into the vertices, so every sprite whose colour went stale needs its own
	// rebuild.
	_queue_update();
	for (List<SpriteBase3D *>::Element *e = sprite_children.front(); e; e = e->next()) {
		e->get()->_mark_color_dirty_recursive();
	}
}

void SpriteBase3D::_queue_update() {
	// Every change drops the picking mesh, also one made while an update is waiting: it
	// would otherwise keep the rectangle of the values before the change.
	cached_triangle_mesh.unref();
	// Several changes before the deferred call runs share one rebuild, which reads the values as
	// they are by then.
	if (update_queued) {
		return;
	}
	update_queued = true;
	queue_deferred_call(SceneStringNames::get_singleton()->_im_update);
}

void SpriteBase3D::_im_update() {
	_rebuild_quad();
	// Cleared after the rebuild, so a request made while _rebuild_quad is running does not queue
	// another call.
	update_queued = false;
}

// Fills the quad from a target rectangle in pixels and a source rectangle in texels, then uploads
// it and refreshes the material. Callers must pass a valid texture whose width and height are not
// zero, as the UVs are divided by its size.
void SpriteBase3D::_write_quad(const Ref<Texture> &p_texture, const Rect2 &p_rect, const Rect2 &p_src_rect,
		int8_t p_tangent_sign) {
	Color color = _get_accumulated_color();
	// Applied to the local copy, so the cached colour that the children multiply with stays free
	// of this sprite's opacity.
	color.a *= opacity;

	Vector3 corners[4];
	quad_corners(axis, p_rect, pixel_size, corners);

	Size2 texture_size;
	const AtlasTexture *atlas = Object::cast_to<AtlasTexture>(p_texture.ptr());
	// For an atlas region the UVs are measured against the whole sheet, not against the region.
	// Source pixels 64 to 128 on a sheet 256 wide give u from 0.25 to 0.5.
	if (atlas && atlas->get_atlas().is_valid()) {
		texture_size = Size2(float(atlas->get_atlas()->get_width()), float(atlas->get_atlas()->get_height()));
	} else {
		texture_size = p_texture->get_size();
	}
	const float u0 = p_src_rect.position.x / texture_size.x;
	const float u1 = (p_src_rect.position.x + p_src_rect.size.x) / texture_size.x;
	const float t0 = p_src_rect.position.y / texture_size.y;
	const float t1 = (p_src_rect.position.y + p_src_rect.size.y) / texture_size.y;
	// Listed in the order of quad_corners: the corners with high y come first and take the top row
	// of the source, since texture rows count downwards.
	Vector2 uvs[4] = { Vector2(u0, t0), Vector2(u1, t0), Vector2(u1, t1), Vector2(u0, t1) };
	// Flipping exchanges UVs between corners and leaves the corners alone, so the winding, the
	// normal and the bounding box do not change. With both flips on, each corner ends up with the
	// UV of the one diagonally opposite.
	if (flip_h) {
		SWAP(uvs[0], uvs[1]);
		SWAP(uvs[2], uvs[3]);
	}
	if (flip_v) {
		SWAP(uvs[0], uvs[3]);
		SWAP(uvs[1], uvs[2]);
	}

	Vector3 normal;
	normal[axis] = 1.0f;
	// Follows the direction in which plane_point lays out its first coordinate: -Z for the X axis
	// and +X for the other two.
	const Vector3 tangent = axis == Vector3::AXIS_X ? Vector3(0, 0, -1) : Vector3(1, 0, 0);
	const int8_t normal_bytes[4] = { pack_signed(normal.x), pack_signed(normal.y), pack_signed(normal.z), 0 };
	// The y component is zero for all three axes, hence the literal. The fourth byte carries the
	// sign that the caller chose.
	const int8_t tangent_bytes[4] = { pack_signed(tangent.x), 0, pack_signed(tangent.z), p_tangent_sign };
	const uint8_t color_bytes[4] = { pack_unsigned(color.r), pack_unsigned(color.g), pack_unsigned(color.b),
		pack_unsigned(color.a) };

	// Starts as a point at the first corner and not at the origin, because an offset sprite's box
	// would otherwise stretch back to include the origin.
	AABB box(corners[0], Vector3());
	const size_t needed = size_t(vertex_stride) * 4;
	// Patches the buffer when it holds four whole records, so an empty or short one is never
	// written past its end.
	if (size_t(vertex_bytes.size()) >= needed) {
		// The write access ends with this block, before the bytes are handed to the server further
		// down.
		PoolByteArray::Write w = vertex_bytes.write();
		for (int i = 0; i < 4; i++) {
			uint8_t *record = w.ptr() + size_t(i) * vertex_stride;
			// The values are copied byte by byte because the offsets come from the server's
			// layout. UVs and positions go in as floats, the other three attributes as four bytes
			// each.
			memcpy(record + attribute_offsets[VisualServer::ARRAY_TEX_UV], &uvs[i], sizeof(float) * 2);
			const float position[3] = { corners[i].x, corners[i].y, corners[i].z };
			memcpy(record + attribute_offsets[VisualServer::ARRAY_VERTEX], position, sizeof(position));
			memcpy(record + attribute_offsets[VisualServer::ARRAY_NORMAL], normal_bytes, 4);
			memcpy(record + attribute_offsets[VisualServer::ARRAY_TANGENT], tangent_bytes, 4);
			memcpy(record + attribute_offsets[VisualServer::ARRAY_COLOR], color_bytes, 4);
		}
	}
	for (int i = 1; i < 4; i++) {
		box.expand_to(corners[i]);
	}

	VisualServer *server = vs();
	if (!server) {
		// The bounding box is still recorded when there is no server to draw with.
		quad_aabb = box;
		return;
	}
	server->mesh_surface_update_region(quad_mesh, 0, 0, vertex_bytes);
	// The surface was created with all its points at the origin, so the mesh is given the real
	// bounds explicitly.
	server->mesh_set_custom_aabb(quad_mesh, box);
	quad_aabb = box;

	// The shared material is asked for just to borrow its shader: sprites with the same flags,
	// alpha cut and billboard mode ask for the same one. Texture and parameters stay on this
	// sprite's own material.
	const RID shared = SpatialMaterial::get_shared_sprite_material(draw_flags[FLAG_SHADED], draw_flags[FLAG_TRANSPARENT],
			draw_flags[FLAG_DOUBLE_SIDED], alpha_cut == ALPHA_CUT_DISCARD, alpha_cut == ALPHA_CUT_OPAQUE_PREPASS,
			billboard == SpatialMaterial::BILLBOARD_ENABLED, billboard == SpatialMaterial::BILLBOARD_FIXED_Y);
	server->material_set_shader(sprite_material, server->material_get_shader(shared));
	server->material_set_param(sprite_material, texture_albedo_name(), p_texture->get_rid());
	server->instance_set_surface_material(get_instance(), 0, sprite_material);
}

// Like the other plain setters below, this stores the value and leaves the drawing to the queued
// update. Setting several properties in a row therefore costs one rebuild.
void SpriteBase3D::set_centered(bool p_center) {
	centered = p_center;
	_queue_update();
}

void SpriteBase3D::set_offset(const Vector2 &p_offset) {
	offset = p_offset;
	_queue_update();
}

void SpriteBase3D::set_flip_h(bool p_flip) {
	flip_h = p_flip;
	_queue_update();
}

void SpriteBase3D::set_flip_v(bool p_flip) {
	flip_v = p_flip;
	_queue_update();
}

void SpriteBase3D::set_modulate(const Color &p_color) {
	modulate = p_color;
	// A sprite that is already dirty has passed the mark on before, so the children are walked
	// just on the change from clean to dirty.
	if (!color_needs_update) {
		color_needs_update = true;
		_queue_update();
		for (List<SpriteBase3D *>::Element *e = sprite_children.front(); e; e = e->next()) {
			e->get()->_mark_color_dirty_recursive();
		}
	}
	// Also reached when the colour was dirty already, so the new value drops the picking mesh and
	// has an update queued in either case.
	_queue_update();
}

// Does not mark the colour dirty: opacity enters in _write_quad, after the cached product, and the
// children do not see it. The value is stored unchecked and limited when it is packed into a byte.
void SpriteBase3D::set_opacity(float p_amount) {
	opacity = p_amount;
	_queue_update();
}

void SpriteBase3D::set_pixel_size(float p_amount) {
	pixel_size = p_amount;
	_queue_update();
}

void SpriteBase3D::set_axis(Vector3::Axis p_axis) {
	// The axis is later used as an index into the normal vector, so anything but 0, 1 or 2 is
	// refused and the old value stays.
	ERR_FAIL_INDEX(p_axis, 3);
	axis = p_axis;
	_queue_update();
}

void SpriteBase3D::set_draw_flag(DrawFlags p_flag, bool p_enable) {
	// The flag indexes an array of FLAG_MAX entries, so FLAG_MAX itself is refused as well.
	ERR_FAIL_INDEX(p_flag, FLAG_MAX);
	draw_flags[p_flag] = p_enable;
	_queue_update();
}

bool SpriteBase3D::get_draw_flag(DrawFlags p_flag) const {
	ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
	return draw_flags[p_flag];
}

void SpriteBase3D::set_alpha_cut_mode(AlphaCutMode p_mode) {
	ERR_FAIL_INDEX(p_mode, 3);
	alpha_cut = p_mode;
	_queue_update();
}

void SpriteBase3D::set_billboard_mode(SpatialMaterial::BillboardMode p_mode) {
	ERR_FAIL_INDEX(p_mode, 3);
	billboard = p_mode;
	_queue_update();
}

// Builds two triangles over the item rectangle and keeps them until _queue_update drops them.
// Repeated calls without a change in between return the same mesh.
Ref<TriangleMesh> SpriteBase3D::generate_triangle_mesh() const {
	if (cached_triangle_mesh.is_valid()) {
		return cached_triangle_mesh;
	}
	const Rect2 rect = get_item_rect();
	// A rectangle without area gives a null mesh, which is not cached, so the next call looks at
	// the rectangle again.
	if (rect.size.x == 0.0f || rect.size.y == 0.0f) {
		return Ref<TriangleMesh>();
	}
	Vector3 corners[4];
	quad_corners(axis, rect, pixel_size, corners);
	// Splits the fan into separate triangles: corners 0, 1, 2 and 0, 2, 3 cover the quad and share
	// the diagonal from 0 to 2.
	static const int order[6] = { 0, 1, 2, 0, 2, 3 };
	PoolVector<Vector3> faces;
	faces.resize(6);
	{
		// The inner scope ends the write access before create reads the points.
		PoolVector<Vector3>::Write w = faces.write();
		for (int i = 0; i < 6; i++) {
			w[i] = corners[order[i]];
		}
	}
	Ref<TriangleMesh> mesh(new_object<TriangleMesh>());
	mesh->create(faces);
	cached_triangle_mesh = mesh;
	return mesh;
}

void SpriteBase3D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_centered", &SpriteBase3D::set_centered);
	ClassDB::bind_method("is_centered", &SpriteBase3D::is_centered);
	ClassDB::bind_method("set_offset", &SpriteBase3D::set_offset);
	ClassDB::bind_method("get_offset", &SpriteBase3D::get_offset);
	ClassDB::bind_method("set_flip_h", &SpriteBase3D::set_flip_h);
	ClassDB::bind_method("is_flipped_h", &SpriteBase3D::is_flipped_h);
	ClassDB::bind_method("set_flip_v", &SpriteBase3D::set_flip_v);
	ClassDB::bind_method("is_flipped_v", &SpriteBase3D::is_flipped_v);
	ClassDB::bind_method("set_modulate", &SpriteBase3D::set_modulate);
	ClassDB::bind_method("get_modulate", &SpriteBase3D::get_modulate);
	ClassDB::bind_method("set_opacity", &SpriteBase3D::set_opacity);
	ClassDB::bind_method("get_opacity", &SpriteBase3D::get_opacity);
	ClassDB::bind_method("set_pixel_size", &SpriteBase3D::set_pixel_size);
	ClassDB::bind_method("get_pixel_size", &SpriteBase3D::get_pixel_size);
	ClassDB::bind_method("set_axis", &SpriteBase3D::set_axis);
	ClassDB::bind_method("get_axis", &SpriteBase3D::get_axis);
	ClassDB::bind_method("set_draw_flag", &SpriteBase3D::set_draw_flag);
	ClassDB::bind_method("get_draw_flag", &SpriteBase3D::get_draw_flag);
	ClassDB::bind_method("set_alpha_cut_mode", &SpriteBase3D::set_alpha_cut_mode);
	ClassDB::bind_method("get_alpha_cut_mode", &SpriteBase3D::get_alpha_cut_mode);
	ClassDB::bind_method("set_billboard_mode", &SpriteBase3D::set_billboard_mode);
	ClassDB::bind_method("get_billboard_mode", &SpriteBase3D::get_billboard_mode);
	ClassDB::bind_method("get_item_rect", &SpriteBase3D::get_item_rect);
	ClassDB::bind_method("generate_triangle_mesh", &SpriteBase3D::generate_triangle_mesh);
	// Bound because both are called by name: _queue_update from a texture's changed signal and
	// _im_update from the deferred call.
	ClassDB::bind_method("_queue_update", &SpriteBase3D::_queue_update);
	ClassDB::bind_method("_im_update", &SpriteBase3D::_im_update);

	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "centered"), "set_centered", "is_centered");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_h"), "set_flip_h", "is_flipped_h");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_v"), "set_flip_v", "is_flipped_v");
	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "modulate"), "set_modulate", "get_modulate");
	// The range is a hint for the editor; set_opacity itself accepts other values.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "opacity", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_opacity",
			"get_opacity");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "pixel_size", PROPERTY_HINT_RANGE, "0.0001,128,0.0001"),
			"set_pixel_size", "get_pixel_size");
	// The names stand in the order of the axis values 0, 1 and 2.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "axis", PROPERTY_HINT_ENUM, "X-Axis,Y-Axis,Z-Axis"),
			"set_axis", "get_axis");
	ClassDB::add_property_group(cls, "Flags", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "billboard", PROPERTY_HINT_ENUM, "Disabled,Enabled,Y-Billboard"),
			"set_billboard_mode", "get_billboard_mode");
	// The three draw flags share one setter and one getter, and the last argument tells them which
	// flag is meant.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "transparent"), "set_draw_flag", "get_draw_flag",
			FLAG_TRANSPARENT);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "shaded"), "set_draw_flag", "get_draw_flag", FLAG_SHADED);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "double_sided"), "set_draw_flag", "get_draw_flag",
			FLAG_DOUBLE_SIDED);
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "alpha_cut", PROPERTY_HINT_ENUM, "Disabled,Discard,Opaque Pre-Pass"),
			"set_alpha_cut_mode", "get_alpha_cut_mode");

	ClassDB::bind_integer_constant(cls, "DrawFlags", "FLAG_TRANSPARENT", FLAG_TRANSPARENT);
	ClassDB::bind_integer_constant(cls, "DrawFlags", "FLAG_SHADED", FLAG_SHADED);
	ClassDB::bind_integer_constant(cls, "DrawFlags", "FLAG_DOUBLE_SIDED", FLAG_DOUBLE_SIDED);
	ClassDB::bind_integer_constant(cls, "DrawFlags", "FLAG_MAX", FLAG_MAX);
	ClassDB::bind_integer_constant(cls, "AlphaCutMode", "ALPHA_CUT_DISABLED", ALPHA_CUT_DISABLED);
	ClassDB::bind_integer_constant(cls, "AlphaCutMode", "ALPHA_CUT_DISCARD", ALPHA_CUT_DISCARD);
	ClassDB::bind_integer_constant(cls, "AlphaCutMode", "ALPHA_CUT_OPAQUE_PREPASS", ALPHA_CUT_OPAQUE_PREPASS);
}

// ---- Sprite3D ----

void Sprite3D::set_texture(const Ref<Texture> &p_texture) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	// Setting the same texture again returns before the signal is touched, so the connection is
	// neither doubled nor dropped.
	if (p_texture == texture) {
		return;
	}
	// The old texture is disconnected while the member still refers to it; afterwards its changes
	// no longer redraw this sprite.
	if (texture.is_valid()) {
		texture->disconnect(sn->changed, this, sn->_queue_update);
	}
	texture = p_texture;
	if (texture.is_valid()) {
		// An edit to the texture itself queues an update in the same way as a setter does.
		texture->connect(sn->changed, this, sn->_queue_update);
	}
	_queue_update();
}

void Sprite3D::set_region(bool p_region) {
	if (p_region == region) {
		return;
	}
	region = p_region;
	_queue_update();
}

void Sprite3D::set_region_rect(const Rect2 &p_rect) {
	// Compared before the assignment. The new rectangle is stored in any case, but it affects the
	// drawing just while the region is enabled, and set_region queues its own update when that is
	// switched.
	const bool changed = region_rect != p_rect;
	region_rect = p_rect;
	if (region && changed) {
		_queue_update();
	}
}

void Sprite3D::set_frame(int p_frame) {
	// The product is taken in 64 bits, as two large counts could overflow an int. With 4 columns
	// and 2 rows, frames 0 to 7 are accepted.
	ERR_FAIL_INDEX(p_frame, int64_t(vframes) * hframes);
	frame = p_frame;
	_queue_update();
	// Emitted on each accepted call, also when the frame number stays the same.
	emit_signal(SceneStringNames::get_singleton()->frame_changed);
}

void Sprite3D::set_frame_coords(const Vector2 &p_coord) {
	// Truncated toward zero; NaN and values beyond the int range fail the checks below.
	const int x = saturating_int32(p_coord.x);
	const int y = saturating_int32(p_coord.y);
	if (x < 0 || x >= hframes) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, x, hframes, "int(p_coord.x)", "hframes");
		return;
	}
	if (y < 0 || y >= vframes) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, y, vframes, "int(p_coord.y)", "vframes");
		return;
	}
	// Two large counts make a grid of more frames than an int holds.
	const int64_t index = int64_t(y) * hframes + x;
	ERR_FAIL_COND_MSG(index > INT32_MAX, "The frame at these coordinates is beyond the largest frame index.");
	set_frame(int(index));
}

Vector2 Sprite3D::get_frame_coords() const {
	// Reverses the row-by-row count: with 4 columns, frame 7 gives column 7 % 4 = 3 and row 7 / 4
	// = 1.
	return Vector2(float(frame % hframes), float(frame / hframes));
}

void Sprite3D::set_vframes(int p_amount) {
	// Counts below 1 are refused because both counts serve as divisors when the cell size is
	// worked out.
	ERR_FAIL_COND(p_amount < 1);
	vframes = p_amount;
	_queue_update();
}

void Sprite3D::set_hframes(int p_amount) {
	ERR_FAIL_COND(p_amount < 1);
	hframes = p_amount;
	_queue_update();
}

void Sprite3D::_rebuild_quad() {
	// An earlier rebuild without a texture may have taken the mesh away, so it is put back before
	// anything else.
	if (get_base() != get_quad_mesh()) {
		set_base(get_quad_mesh());
	}
	if (texture.is_null()) {
		// Without a base the instance has nothing to draw. The mesh itself is kept for the next
		// texture.
		set_base(RID());
		return;
	}
	const Size2 texture_size = texture->get_size();
	// A zero side would end up as a divisor in _write_quad. Returning here leaves the vertices as
	// they were.
	if (texture_size.x == 0.0f || texture_size.y == 0.0f) {
		return;
	}
	const Rect2 base_rect = region ? region_rect : Rect2(0, 0, float(texture->get_width()), float(texture->get_height()));
	// A texture of 128 by 64 with 4 columns and 2 rows has cells of 32 by 32. Frame 5 is column 1,
	// row 1, so its cell starts at (32, 32).
	const Size2 frame_size(base_rect.size.x / float(hframes), base_rect.size.y / float(vframes));
	const Point2 frame_position(float(frame % hframes) * frame_size.x, float(frame / hframes) * frame_size.y);
	Point2 dest = get_offset();
	// The offset names the centre of the cell when centred, otherwise its low corner: a cell of 32
	// by 32 with no offset starts at (-16, -16).
	if (is_centered()) {
		dest -= frame_size * 0.5f;
	}
	// The cell position is relative to the region, so the start of the region is added to get
	// texture pixels.
	const Rect2 src(base_rect.position + frame_position, frame_size);
	const Rect2 dst(dest, frame_size);
	Rect2 final_rect;
	Rect2 final_src;
	// The texture may adjust both rectangles or refuse them. From here on its results are used and
	// not the requested ones.
	if (!texture->map_rect_region(dst, src, final_rect, final_src)) {
		return;
	}
	if (final_rect.size.x == 0.0f || final_rect.size.y == 0.0f) {
		return;
	}
	_write_quad(texture, final_rect, final_src, 127);
}

Rect2 Sprite3D::get_item_rect() const {
	if (texture.is_null()) {
		// A unit rectangle stands in for the missing picture, so the sprite still has an area that
		// can be picked.
		return Rect2(0, 0, 1, 1);
	}
	int w;
	int h;
	if (region) {
		w = saturating_int32(region_rect.size.x);
		h = saturating_int32(region_rect.size.y);
	} else {
		const Size2 s = texture->get_size();
		// Whole pixels per cell: a width of 130 in 4 columns gives 32.
		w = int(s.x) / hframes;
		h = int(s.y) / vframes;
	}
	Point2 position = get_offset();
	if (is_centered()) {
		// The halves are whole pixels as well, so a width of 33 moves the rectangle by 16.
		position -= Vector2(float(w / 2), float(h / 2));
	}
	// Replaced by one pixel when both sides are zero. With just one side at zero the size stays,
	// and generate_triangle_mesh returns no mesh for it.
	if (w == 0 && h == 0) {
		w = 1;
		h = 1;
	}
	return Rect2(position, Size2(float(w), float(h)));
}

void Sprite3D::validate_property(PropertyInfo &p_property) const {
	SpriteBase3D::validate_property(p_property);
	if (p_property.name == "frame") {
		p_property.hint = PROPERTY_HINT_RANGE;
		// The limit follows the current grid: 4 columns and 2 rows give "0,7,1". The product is
		// 64-bit for the same reason as in set_frame.
		p_property.hint_string = "0," + String::from_int64(int64_t(vframes) * hframes - 1) + ",1";
		// Added to the usage bits already there, so the ones set at registration survive.
		p_property.usage |= USAGE_BIT_25;
	}
	if (p_property.name == "frame_coords") {
		p_property.usage |= USAGE_BIT_25;
	}
}

void Sprite3D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_texture", &Sprite3D::set_texture);
	ClassDB::bind_method("get_texture", &Sprite3D::get_texture);
	ClassDB::bind_method("set_region", &Sprite3D::set_region);
	ClassDB::bind_method("is_region", &Sprite3D::is_region);
	ClassDB::bind_method("set_region_rect", &Sprite3D::set_region_rect);
	ClassDB::bind_method("get_region_rect", &Sprite3D::get_region_rect);
	ClassDB::bind_method("set_frame", &Sprite3D::set_frame);
	ClassDB::bind_method("get_frame", &Sprite3D::get_frame);
	ClassDB::bind_method("set_frame_coords", &Sprite3D::set_frame_coords);
	ClassDB::bind_method("get_frame_coords", &Sprite3D::get_frame_coords);
	ClassDB::bind_method("set_vframes", &Sprite3D::set_vframes);
	ClassDB::bind_method("get_vframes", &Sprite3D::get_vframes);
	ClassDB::bind_method("set_hframes", &Sprite3D::set_hframes);
	ClassDB::bind_method("get_hframes", &Sprite3D::get_hframes);

	ClassDB::add_signal(cls, MethodSignature("frame_changed"));

	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_texture", "get_texture");
	ClassDB::add_property_group(cls, "Animation", "");
	// Both counts are registered ahead of frame. set_frame checks against them, so code that sets
	// the properties in this order has the grid ready first.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "hframes", PROPERTY_HINT_RANGE, "1,16384,1"), "set_hframes",
			"get_hframes");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "vframes", PROPERTY_HINT_RANGE, "1,16384,1"), "set_vframes",
			"get_vframes");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "frame"), "set_frame", "get_frame");
	// Given the editor usage alone, since frame already holds the same position.
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "frame_coords", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR),
			"set_frame_coords", "get_frame_coords");
	ClassDB::add_property_group(cls, "Region", "region_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "region_enabled"), "set_region", "is_region");
	ClassDB::add_property(cls, PropertyInfo(Variant::RECT2, "region_rect"), "set_region_rect", "get_region_rect");
}

// ---- AnimatedSprite3D ----

namespace {

// A speed that can drive the frame timer: positive and finite. Anything else would make
// the advance loop run backwards or forever.
bool usable_speed(double p_speed) {
	return p_speed > 0.0 && std::isfinite(p_speed);
}

} // namespace

void AnimatedSprite3D::_restart_frame_timer() {
	// A stopped sprite has no running timer to set. _set_playing calls this again when playback
	// starts.
	if (!playing) {
		return;
	}
	if (frames.is_valid() && frames->has_animation(animation)) {
		const double speed = frames->get_animation_speed(animation);
		// Speed is in frames per second, so 10 gives each frame 0.1 seconds. For an unusable speed
		// or a missing animation the timer is zero, and _notification returns before it reads it.
		frame_time_left = usable_speed(speed) ? float(1.0 / speed) : 0.0f;
	} else {
		frame_time_left = 0.0f;
	}
}

void AnimatedSprite3D::set_sprite_frames(const Ref<SpriteFrames> &p_frames) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	// Disconnected even when the same resource is set again, because the connection is made anew
	// below; this keeps it at one.
	if (frames.is_valid()) {
		frames->disconnect(sn->changed, this, "_res_changed");
	}
	if (p_frames != frames) {
		frames = p_frames;
	}
	if (frames.is_valid()) {
		frames->connect(sn->changed, this, "_res_changed");
		// Passes the current index through set_frame to fit it to the new resource's frame count.
		set_frame(frame);
	} else {
		// Assigned directly, as set_frame returns at once when there are no frames.
		frame = 0;
	}
	// set_frame restarts the timer just when the index changes, but a new resource can have
	// another speed at the same index.
	_restart_frame_timer();
	_queue_update();
}

void AnimatedSprite3D::set_frame(int p_frame) {
	if (frames.is_null()) {
		return;
	}
	if (frames->has_animation(animation)) {
		const int count = frames->get_frame_count(animation);
		// With 4 frames, index 9 becomes 3. An empty animation yields -1, which the check for
		// negative values then raises to 0, so the order of the two checks matters.
		if (p_frame >= count) {
			p_frame = count - 1;
		}
	}
	if (p_frame < 0) {
		p_frame = 0;
	}
	// Setting the current frame again neither restarts its time on screen nor emits the signal.
	if (p_frame == frame) {
		return;
	}
	frame = p_frame;
	_restart_frame_timer();
	_queue_update();
	emit_signal(SceneStringNames::get_singleton()->frame_changed);
}

void AnimatedSprite3D::set_animation(const StringName &p_animation) {
	if (p_animation == animation) {
		return;
	}
	// Stored first, so the timer and the frame limit below are taken from the new animation.
	animation = p_animation;
	// Called separately because set_frame(0) returns early when the sprite already shows frame 0.
	// The update after it is queued for the same reason.
	_restart_frame_timer();
	set_frame(0);
	_queue_update();
}

void AnimatedSprite3D::play(const StringName &p_animation) {
	// Called without a name, it goes on with the current animation from the current frame. A
	// different name starts that animation at frame 0.
	if (p_animation != StringName() && p_animation != animation) {
		set_animation(p_animation);
	}
	_set_playing(true);
}

void AnimatedSprite3D::_set_playing(bool p_playing) {
	if (p_playing == playing) {
		return;
	}
	// Must change before the timer is restarted, since _restart_frame_timer does nothing while
	// playing is false.
	playing = p_playing;
	_restart_frame_timer();
	// The frame timer is driven by internal processing, so a stopped sprite costs no work per idle
	// frame.
	set_process_internal(p_playing);
}

// Keeps the frame and the animation, so a later play without a name resumes from the same picture
// with a full frame duration.
void AnimatedSprite3D::stop() {
	_set_playing(false);
}

void AnimatedSprite3D::_res_changed() {
	// The edited resource may hold fewer frames than before, so the index is fitted again.
	set_frame(frame);
	// Needed even if the index stays the same, because the texture behind it may have changed.
	_queue_update();
}

void AnimatedSprite3D::_notification(int p_what) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (p_what != NOTIFICATION_INTERNAL_PROCESS) {
		return;
	}
	// The animation can be missing from the resource, in which case there is no speed or frame
	// count to read.
	if (frames.is_null() || !frames->has_animation(animation) || frame < 0) {
		return;
	}
	const double speed = frames->get_animation_speed(animation);
	if (!usable_speed(speed)) {
		return;
	}
	float remaining = get_process_delta_time();
	int advances = 0;
	// Spends the idle time in pieces. At 10 frames per second, with 0.03 seconds left on the timer
	// and 0.15 to spend, it uses 0.03, advances, uses 0.1, advances and uses the last 0.02, which
	// leaves 0.08 for the next call. Each piece is the smaller of the two amounts, so one of them
	// reaches exactly zero.
	while (remaining != 0.0f) {
		if (frame_time_left <= 0.0f) {
			if (advances == MAX_ADVANCES_PER_CALL) {
				// Frames too short to count one by one: the rest of the idle frame is dropped.
				break;
			}
			advances++;
			frame_time_left = float(1.0 / speed);
			const int count = frames->get_frame_count(animation);
			// With 3 frames, indices 0 and 1 move on by one, and index 2 is the end of the
			// animation.
			if (frame < count - 1) {
				frame++;
			} else {
				// A looping animation starts over and emits animation_finished at each wrap; one
				// that does not loop holds its last frame.
				frame = frames->get_animation_loop(animation) ? 0 : count - 1;
				emit_signal(sn->animation_finished);
			}
			_queue_update();
			emit_signal(sn->frame_changed);
		}
		const float step = frame_time_left < remaining ? frame_time_left : remaining;
		remaining -= step;
		// What is left on the timer carries over to the next idle frame, so playback keeps its
		// pace whatever the frame rate is.
		frame_time_left -= step;
	}
}

void AnimatedSprite3D::_rebuild_quad() {
	// Puts the mesh back after a frame without a texture had removed it.
	if (get_base() != get_quad_mesh()) {
		set_base(get_quad_mesh());
	}
	// Leaves the base and the vertices as they are, so the last picture written stays on the quad.
	if (frames.is_null() || frame < 0 || !frames->has_animation(animation)) {
		return;
	}
	const Ref<Texture> texture = frames->get_frame(animation, frame);
	if (texture.is_null()) {
		// A frame may have no texture. It is shown as nothing, by taking the mesh off the
		// instance.
		set_base(RID());
		return;
	}
	const Size2 texture_size = texture->get_size();
	if (texture_size.x == 0.0f || texture_size.y == 0.0f) {
		return;
	}
	const int sx = int(texture_size.x);
	const int sy = int(texture_size.y);
	// Each frame is a texture of its own, so the source is the whole picture and not a cell of a
	// grid.
	const Rect2 src(0, 0, float(sx), float(sy));
	Point2 dest = get_offset();
	if (is_centered()) {
		// Halved in whole pixels, as in get_item_rect, so a width of 33 is moved by 16 in both
		// places.
		dest -= Vector2(float(sx / 2), float(sy / 2));
	}
	const Rect2 dst(dest, Size2(float(sx), float(sy)));
	Rect2 final_rect;
	Rect2 final_src;
	// As in Sprite3D, the texture has the last word on both rectangles, and a refusal leaves the
	// old quad in place.
	if (!texture->map_rect_region(dst, src, final_rect, final_src)) {
		return;
	}
	if (final_rect.size.x == 0.0f || final_rect.size.y == 0.0f) {
		return;
	}
	_write_quad(texture, final_rect, final_src, -127);
}

Rect2 AnimatedSprite3D::get_item_rect() const {
	// The frame is checked against the count again here, because the resource can lose frames
	// after the index was set.
	if (frames.is_null() || !frames->has_animation(animation) || frame < 0 ||
			frame >= frames->get_frame_count(animation) || animation == StringName()) {
		return Rect2(0, 0, 1, 1);
	}
	const Ref<Texture> texture = frames->get_frame(animation, frame);
	if (texture.is_null()) {
		return Rect2(0, 0, 1, 1);
	}
	const Size2 size = texture->get_size();
	int w = int(size.x);
	int h = int(size.y);
	Point2 position = get_offset();
	if (is_centered()) {
		position -= Vector2(float(w / 2), float(h / 2));
	}
	if (w == 0 && h == 0) {
		w = 1;
		h = 1;
	}
	return Rect2(position, Size2(float(w), float(h)));
}

String AnimatedSprite3D::get_configuration_warning() const {
	String warning = SpriteBase3D::get_configuration_warning();
	if (frames.is_null() && !warning.empty()) {
		warning += "\n\n";
	}
	return warning;
}

void AnimatedSprite3D::validate_property(PropertyInfo &p_property) const {
	// The base class handles the property first; the SpriteFrames helper then gets the same
	// reference, along with the current resource and animation.
	SpriteBase3D::validate_property(p_property);
	SpriteFrames::validate_sprite_property(frames, animation, p_property);
}

void AnimatedSprite3D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_sprite_frames", &AnimatedSprite3D::set_sprite_frames);
	ClassDB::bind_method("get_sprite_frames", &AnimatedSprite3D::get_sprite_frames);
	ClassDB::bind_method("set_animation", &AnimatedSprite3D::set_animation);
	ClassDB::bind_method("get_animation", &AnimatedSprite3D::get_animation);
	ClassDB::bind_method("_set_playing", &AnimatedSprite3D::_set_playing);
	ClassDB::bind_method("_is_playing", &AnimatedSprite3D::_is_playing);
	// The default argument lets scripts call play without a name.
	ClassDB::bind_method("play", &AnimatedSprite3D::play, StringName());
	ClassDB::bind_method("stop", &AnimatedSprite3D::stop);
	ClassDB::bind_method("is_playing", &AnimatedSprite3D::is_playing);
	ClassDB::bind_method("set_frame", &AnimatedSprite3D::set_frame);
	ClassDB::bind_method("get_frame", &AnimatedSprite3D::get_frame);
	// Must be bound under this name, since set_sprite_frames connects the changed signal to it by
	// its text.
	ClassDB::bind_method("_res_changed", &AnimatedSprite3D::_res_changed);

	ClassDB::add_signal(cls, MethodSignature("frame_changed"));
	ClassDB::add_signal(cls, MethodSignature("animation_finished"));

	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "frames", PROPERTY_HINT_RESOURCE_TYPE, "SpriteFrames"),
			"set_sprite_frames", "get_sprite_frames");
	// Comes after frames and before frame: set_frame limits its index by the resource and
	// animation in effect, and choosing an animation resets the frame to 0. Setting the properties
	// in this order keeps the chosen frame.
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "animation"), "set_animation", "get_animation");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "frame"), "set_frame", "get_frame");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "playing"), "_set_playing", "_is_playing");
}
