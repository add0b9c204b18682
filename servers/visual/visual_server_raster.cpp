/*
 * Puts one lock in front of the rendering back end and forwards calls to the part that owns the
 * resource: storage, scene, canvas, viewport, or the rasterizer's own scene. Most setters call
 * _count_change() before forwarding, while creators and getters do not. The constructor wires the
 * shared VSG pointers, init() then starts the rasterizer, draw() renders a frame and runs the
 * queued callbacks, and finish() has to come before the destructor, which clears those pointers.
 * RIDs are plain handles with no visible owner, so free() asks the parts in turn. Signals and
 * callbacks raised by draw() run with the lock given up.
 */
#include "servers/visual/visual_server_raster.h"

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "servers/visual/rasterizer.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_scene.h"
#include "servers/server_lock.h"
#include "servers/visual/visual_server_viewport.h"

RID VisualServerRaster::texture_create() {
	// The lock lasts for the scope. The return expression is evaluated before locals are
	// destroyed, so the storage call has finished when the lock is let go; the getters below rely
	// on the same order.
	ServerLock lock;
	return VSG::storage->texture_create();
}

// Size, format, type and flags arrive together here, since texture_create() only hands out the RID
// and takes no arguments.
void VisualServerRaster::texture_allocate(RID p_texture, int p_width, int p_height, int p_depth, Image::Format p_format, TextureType p_type, uint32_t p_flags) {
	ServerLock lock;
	// Counting and forwarding happen under one hold of the lock. draw() resets VSG::changes under
	// the same lock, so a frame on another thread cannot start between this line and the storage
	// call.
	_count_change();
	VSG::storage->texture_allocate(p_texture, p_width, p_height, p_depth, p_format, p_type, p_flags);
}

// The image is passed on as a const reference to its Ref, so this layer copies no pixels. p_layer
// picks the slice for textures that have more than one.
void VisualServerRaster::texture_set_data(RID p_texture, const Ref<Image> &p_image, int p_layer) {
	ServerLock lock;
	_count_change();
	VSG::storage->texture_set_data(p_texture, p_image, p_layer);
}

// The source has a position and a size, but the destination has only a position, mip and layer, so
// the region keeps its size. For example, a 32x32 source placed at destination (64, 64) covers
// texels 64 to 95 on both axes. Bounds are not checked at this level.
void VisualServerRaster::texture_set_data_partial(RID p_texture, const Ref<Image> &p_image, int p_src_x, int p_src_y, int p_src_w, int p_src_h, int p_dst_x, int p_dst_y, int p_dst_mip, int p_layer) {
	ServerLock lock;
	_count_change();
	VSG::storage->texture_set_data_partial(p_texture, p_image, p_src_x, p_src_y, p_src_w, p_src_h, p_dst_x, p_dst_y, p_dst_mip, p_layer);
}

// Returns the Ref by value, so the caller holds its own reference to the image once the lock is
// released.
Ref<Image> VisualServerRaster::texture_get_data(RID p_texture, int p_layer) const {
	ServerLock lock;
	return VSG::storage->texture_get_data(p_texture, p_layer);
}

// Takes a complete mask, not one flag with an on/off value. To change a single bit, read
// texture_get_flags() first; the lock is dropped between the two calls, so another thread may set
// the flags in the meantime.
void VisualServerRaster::texture_set_flags(RID p_texture, uint32_t p_flags) {
	ServerLock lock;
	_count_change();
	VSG::storage->texture_set_flags(p_texture, p_flags);
}

uint32_t VisualServerRaster::texture_get_flags(RID p_texture) const {
	ServerLock lock;
	return VSG::storage->texture_get_flags(p_texture);
}

Image::Format VisualServerRaster::texture_get_format(RID p_texture) const {
	ServerLock lock;
	return VSG::storage->texture_get_format(p_texture);
}

// The return type needs the VisualServer:: prefix because it stands before the qualified method
// name. Parameters come after that name and are looked up in class scope, which is why
// texture_allocate() can write plain TextureType.
VisualServer::TextureType VisualServerRaster::texture_get_type(RID p_texture) const {
	ServerLock lock;
	return VSG::storage->texture_get_type(p_texture);
}

uint32_t VisualServerRaster::texture_get_texid(RID p_texture) const {
	ServerLock lock;
	return VSG::storage->texture_get_texid(p_texture);
}

// Width, height and depth are read by three calls that lock separately. If another thread
// reallocates the texture between them, the values may belong to different sizes.
uint32_t VisualServerRaster::texture_get_width(RID p_texture) const {
	ServerLock lock;
	return VSG::storage->texture_get_width(p_texture);
}

uint32_t VisualServerRaster::texture_get_height(RID p_texture) const {
	ServerLock lock;
	return VSG::storage->texture_get_height(p_texture);
}

uint32_t VisualServerRaster::texture_get_depth(RID p_texture) const {
	ServerLock lock;
	return VSG::storage->texture_get_depth(p_texture);
}

void VisualServerRaster::texture_set_size_override(RID p_texture, int p_width, int p_height, int p_depth) {
	ServerLock lock;
	_count_change();
	VSG::storage->texture_set_size_override(p_texture, p_width, p_height, p_depth);
}

void VisualServerRaster::texture_bind(RID p_texture, uint32_t p_unit) {
	ServerLock lock;
	_count_change();
	VSG::storage->texture_bind(p_texture, p_unit);
}

void VisualServerRaster::texture_set_path(RID p_texture, const String &p_path) {
	ServerLock lock;
	_count_change();
	VSG::storage->texture_set_path(p_texture, p_path);
}

String VisualServerRaster::texture_get_path(RID p_texture) const {
	ServerLock lock;
	return VSG::storage->texture_get_path(p_texture);
}

// Takes no RID: this is a switch on the storage as a whole and not on one texture, as is
// textures_keep_original().
void VisualServerRaster::texture_set_shrink_all_x2_on_set_data(bool p_enable) {
	ServerLock lock;
	_count_change();
	VSG::storage->texture_set_shrink_all_x2_on_set_data(p_enable);
}

// The storage fills the caller's list while the lock is held. The pointer is forwarded unchecked,
// so it has to point to a live list.
void VisualServerRaster::texture_debug_usage(List<TextureInfo> *r_info) {
	ServerLock lock;
	_count_change();
	VSG::storage->texture_debug_usage(r_info);
}

void VisualServerRaster::textures_keep_original(bool p_enable) {
	ServerLock lock;
	_count_change();
	VSG::storage->textures_keep_original(p_enable);
}

// The proxy comes first and the texture it stands for second. Both are plain RIDs, so swapped
// arguments would still compile.
void VisualServerRaster::texture_set_proxy(RID p_proxy, RID p_base) {
	ServerLock lock;
	_count_change();
	VSG::storage->texture_set_proxy(p_proxy, p_base);
}

void VisualServerRaster::texture_set_animated(RID p_texture, bool p_enable) {
	ServerLock lock;
	_count_change();
	VSG::storage->texture_set_animated(p_texture, p_enable);
}

// Skies live in storage, although the environments that refer to them through
// environment_set_sky() live in the rasterizer's scene. Only the RID crosses between the two.
RID VisualServerRaster::sky_create() {
	ServerLock lock;
	return VSG::storage->sky_create();
}

// The cube map and the radiance size travel in one call, so a frame never sees the new texture
// paired with the old size.
void VisualServerRaster::sky_set_texture(RID p_sky, RID p_cube_map, int p_radiance_size) {
	ServerLock lock;
	_count_change();
	VSG::storage->sky_set_texture(p_sky, p_cube_map, p_radiance_size);
}

RID VisualServerRaster::shader_create() {
	ServerLock lock;
	return VSG::storage->shader_create();
}

void VisualServerRaster::shader_set_code(RID p_shader, const String &p_code) {
	ServerLock lock;
	_count_change();
	VSG::storage->shader_set_code(p_shader, p_code);
}

String VisualServerRaster::shader_get_code(RID p_shader) const {
	ServerLock lock;
	return VSG::storage->shader_get_code(p_shader);
}

// The result goes into the caller's list instead of a return value. The method is const and does
// not count a change, unlike the shader setters around it.
void VisualServerRaster::shader_get_param_list(RID p_shader, List<PropertyInfo> *r_params) const {
	ServerLock lock;
	VSG::storage->shader_get_param_list(p_shader, r_params);
}

// The texture is bound to the shader under a parameter name, so it concerns the shader itself and
// not one material. material_set_param() is the per-material counterpart.
void VisualServerRaster::shader_set_default_texture_param(RID p_shader, const StringName &p_name, RID p_texture) {
	ServerLock lock;
	_count_change();
	VSG::storage->shader_set_default_texture_param(p_shader, p_name, p_texture);
}

RID VisualServerRaster::shader_get_default_texture_param(RID p_shader, const StringName &p_name) const {
	ServerLock lock;
	return VSG::storage->shader_get_default_texture_param(p_shader, p_name);
}

void VisualServerRaster::shader_add_custom_define(RID p_shader, const String &p_define) {
	ServerLock lock;
	_count_change();
	VSG::storage->shader_add_custom_define(p_shader, p_define);
}

void VisualServerRaster::shader_get_custom_defines(RID p_shader, List<String> *r_defines) const {
	ServerLock lock;
	VSG::storage->shader_get_custom_defines(p_shader, r_defines);
}

// Removal is by the text of the define and not by an index, so the caller has to keep the string
// it gave to shader_add_custom_define().
void VisualServerRaster::shader_remove_custom_define(RID p_shader, const String &p_define) {
	ServerLock lock;
	_count_change();
	VSG::storage->shader_remove_custom_define(p_shader, p_define);
}

RID VisualServerRaster::material_create() {
	ServerLock lock;
	return VSG::storage->material_create();
}

// Shader and material are both storage resources and are linked by RID, which lets many materials
// use one shader.
void VisualServerRaster::material_set_shader(RID p_material, RID p_shader) {
	ServerLock lock;
	_count_change();
	VSG::storage->material_set_shader(p_material, p_shader);
}

RID VisualServerRaster::material_get_shader(RID p_material) const {
	ServerLock lock;
	return VSG::storage->material_get_shader(p_material);
}

// Values are carried as Variant and looked up by name, so this one method serves every parameter
// type a shader can declare. Nothing here compares the value's type with the declared one.
void VisualServerRaster::material_set_param(RID p_material, const StringName &p_parameter, const Variant &p_value) {
	ServerLock lock;
	_count_change();
	VSG::storage->material_set_param(p_material, p_parameter, p_value);
}

Variant VisualServerRaster::material_get_param(RID p_material, const StringName &p_parameter) const {
	ServerLock lock;
	return VSG::storage->material_get_param(p_material, p_parameter);
}

Variant VisualServerRaster::material_get_param_default(RID p_material, const StringName &p_parameter) const {
	ServerLock lock;
	return VSG::storage->material_get_param_default(p_material, p_parameter);
}

void VisualServerRaster::material_set_render_priority(RID p_material, int p_priority) {
	ServerLock lock;
	_count_change();
	VSG::storage->material_set_render_priority(p_material, p_priority);
}

void VisualServerRaster::material_set_line_width(RID p_material, float p_width) {
	ServerLock lock;
	_count_change();
	VSG::storage->material_set_line_width(p_material, p_width);
}

// Links one material to another by RID, which makes it possible to chain passes. This layer does
// not look for a material that leads back to itself.
void VisualServerRaster::material_set_next_pass(RID p_material, RID p_next_material) {
	ServerLock lock;
	_count_change();
	VSG::storage->material_set_next_pass(p_material, p_next_material);
}

RID VisualServerRaster::mesh_create() {
	ServerLock lock;
	return VSG::storage->mesh_create();
}

// The byte arrays say nothing about their layout: p_format describes it, and the two lengths are
// passed beside the arrays instead of being read from their sizes. Nothing is returned, so a
// caller that needs the new surface's index takes it from mesh_get_surface_count(); a count of 3
// after adding means the last surface is 2.
void VisualServerRaster::mesh_add_surface(RID p_mesh, uint32_t p_format, PrimitiveType p_primitive, const PoolByteArray &p_array, int p_array_len, const PoolByteArray &p_index_array, int p_index_array_len, const AABB &p_aabb, const Vector<PoolVector<uint8_t>> &p_blend_shapes, const Vector<AABB> &p_bone_aabbs) {
	ServerLock lock;
	_count_change();
	VSG::storage->mesh_add_surface(p_mesh, p_format, p_primitive, p_array, p_array_len, p_index_array, p_index_array_len, p_aabb, p_blend_shapes, p_bone_aabbs);
}

void VisualServerRaster::mesh_set_blend_shape_count(RID p_mesh, int p_amount) {
	ServerLock lock;
	_count_change();
	VSG::storage->mesh_set_blend_shape_count(p_mesh, p_amount);
}

int VisualServerRaster::mesh_get_blend_shape_count(RID p_mesh) const {
	ServerLock lock;
	return VSG::storage->mesh_get_blend_shape_count(p_mesh);
}

void VisualServerRaster::mesh_set_blend_shape_mode(RID p_mesh, BlendShapeMode p_mode) {
	ServerLock lock;
	_count_change();
	VSG::storage->mesh_set_blend_shape_mode(p_mesh, p_mode);
}

VisualServer::BlendShapeMode VisualServerRaster::mesh_get_blend_shape_mode(RID p_mesh) const {
	ServerLock lock;
	return VSG::storage->mesh_get_blend_shape_mode(p_mesh);
}

// There is no length argument, because the size of the region comes from p_data. With an offset of
// 64 and 16 bytes of data, bytes 64 to 79 of the surface's vertex data are replaced.
void VisualServerRaster::mesh_surface_update_region(RID p_mesh, int p_surface, int p_offset, const PoolByteArray &p_data) {
	ServerLock lock;
	_count_change();
	VSG::storage->mesh_surface_update_region(p_mesh, p_surface, p_offset, p_data);
}

// Sets the material on the mesh itself, so it reaches the instances that share the mesh.
// instance_set_surface_material() is the way to change one instance alone.
void VisualServerRaster::mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material) {
	ServerLock lock;
	_count_change();
	VSG::storage->mesh_surface_set_material(p_mesh, p_surface, p_material);
}

RID VisualServerRaster::mesh_surface_get_material(RID p_mesh, int p_surface) const {
	ServerLock lock;
	return VSG::storage->mesh_surface_get_material(p_mesh, p_surface);
}

// Together with the index length, format, primitive type and the two arrays, this gives back the
// values passed to mesh_add_surface(). Each value is read under its own lock, so a copy of a
// surface is consistent only if no other thread edits the mesh meanwhile.
int VisualServerRaster::mesh_surface_get_array_len(RID p_mesh, int p_surface) const {
	ServerLock lock;
	return VSG::storage->mesh_surface_get_array_len(p_mesh, p_surface);
}

int VisualServerRaster::mesh_surface_get_array_index_len(RID p_mesh, int p_surface) const {
	ServerLock lock;
	return VSG::storage->mesh_surface_get_array_index_len(p_mesh, p_surface);
}

// PoolByteArray is reference counted and copies on write, so the returned array stays usable after
// the lock is gone, even if the surface is changed later.
PoolByteArray VisualServerRaster::mesh_surface_get_array(RID p_mesh, int p_surface) const {
	ServerLock lock;
	return VSG::storage->mesh_surface_get_array(p_mesh, p_surface);
}

PoolByteArray VisualServerRaster::mesh_surface_get_index_array(RID p_mesh, int p_surface) const {
	ServerLock lock;
	return VSG::storage->mesh_surface_get_index_array(p_mesh, p_surface);
}

uint32_t VisualServerRaster::mesh_surface_get_format(RID p_mesh, int p_surface) const {
	ServerLock lock;
	return VSG::storage->mesh_surface_get_format(p_mesh, p_surface);
}

VisualServer::PrimitiveType VisualServerRaster::mesh_surface_get_primitive_type(RID p_mesh, int p_surface) const {
	ServerLock lock;
	return VSG::storage->mesh_surface_get_primitive_type(p_mesh, p_surface);
}

AABB VisualServerRaster::mesh_surface_get_aabb(RID p_mesh, int p_surface) const {
	ServerLock lock;
	return VSG::storage->mesh_surface_get_aabb(p_mesh, p_surface);
}

// Gives one byte array per blend shape, the same shape of data that mesh_add_surface() takes in
// p_blend_shapes.
Vector<PoolVector<uint8_t>> VisualServerRaster::mesh_surface_get_blend_shapes(RID p_mesh, int p_surface) const {
	ServerLock lock;
	return VSG::storage->mesh_surface_get_blend_shapes(p_mesh, p_surface);
}

Vector<AABB> VisualServerRaster::mesh_surface_get_skeleton_aabb(RID p_mesh, int p_surface) const {
	ServerLock lock;
	return VSG::storage->mesh_surface_get_skeleton_aabb(p_mesh, p_surface);
}

// p_index is a surface index like p_surface in the other mesh calls. It is passed on without a
// range check here.
void VisualServerRaster::mesh_remove_surface(RID p_mesh, int p_index) {
	ServerLock lock;
	_count_change();
	VSG::storage->mesh_remove_surface(p_mesh, p_index);
}

int VisualServerRaster::mesh_get_surface_count(RID p_mesh) const {
	ServerLock lock;
	return VSG::storage->mesh_get_surface_count(p_mesh);
}

// This box belongs to the mesh. instance_set_custom_aabb() sets one for a single instance, so
// there are two levels at which bounds can be overridden.
void VisualServerRaster::mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) {
	ServerLock lock;
	_count_change();
	VSG::storage->mesh_set_custom_aabb(p_mesh, p_aabb);
}

AABB VisualServerRaster::mesh_get_custom_aabb(RID p_mesh) const {
	ServerLock lock;
	return VSG::storage->mesh_get_custom_aabb(p_mesh);
}

void VisualServerRaster::mesh_clear(RID p_mesh) {
	ServerLock lock;
	_count_change();
	VSG::storage->mesh_clear(p_mesh);
}

RID VisualServerRaster::multimesh_create() {
	ServerLock lock;
	return VSG::storage->multimesh_create();
}

// Instance count, transform format, colour format and custom data format are given in one call,
// and no separate setter exists for them. Changing one therefore means passing all of them again.
void VisualServerRaster::multimesh_allocate(RID p_multimesh, int p_instances, MultimeshTransformFormat p_transform_format, MultimeshColorFormat p_color_format, MultimeshCustomDataFormat p_custom_data_format) {
	ServerLock lock;
	_count_change();
	VSG::storage->multimesh_allocate(p_multimesh, p_instances, p_transform_format, p_color_format, p_custom_data_format);
}

int VisualServerRaster::multimesh_get_instance_count(RID p_multimesh) const {
	ServerLock lock;
	return VSG::storage->multimesh_get_instance_count(p_multimesh);
}

void VisualServerRaster::multimesh_set_mesh(RID p_multimesh, RID p_mesh) {
	ServerLock lock;
	_count_change();
	VSG::storage->multimesh_set_mesh(p_multimesh, p_mesh);
}

// The 3D and 2D transform setters share the same index space. Which of the two fits depends on the
// transform format given to multimesh_allocate().
void VisualServerRaster::multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) {
	ServerLock lock;
	_count_change();
	VSG::storage->multimesh_instance_set_transform(p_multimesh, p_index, p_transform);
}

void VisualServerRaster::multimesh_instance_set_transform_2d(RID p_multimesh, int p_index, const Transform2D &p_transform) {
	ServerLock lock;
	_count_change();
	VSG::storage->multimesh_instance_set_transform_2d(p_multimesh, p_index, p_transform);
}

void VisualServerRaster::multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) {
	ServerLock lock;
	_count_change();
	VSG::storage->multimesh_instance_set_color(p_multimesh, p_index, p_color);
}

// Color serves here as a holder for four floats. The meaning of the values is up to the shader
// that reads them, and they need not describe a colour.
void VisualServerRaster::multimesh_instance_set_custom_data(RID p_multimesh, int p_index, const Color &p_custom_data) {
	ServerLock lock;
	_count_change();
	VSG::storage->multimesh_instance_set_custom_data(p_multimesh, p_index, p_custom_data);
}

RID VisualServerRaster::multimesh_get_mesh(RID p_multimesh) const {
	ServerLock lock;
	return VSG::storage->multimesh_get_mesh(p_multimesh);
}

AABB VisualServerRaster::multimesh_get_aabb(RID p_multimesh) const {
	ServerLock lock;
	return VSG::storage->multimesh_get_aabb(p_multimesh);
}

Transform VisualServerRaster::multimesh_instance_get_transform(RID p_multimesh, int p_index) const {
	ServerLock lock;
	return VSG::storage->multimesh_instance_get_transform(p_multimesh, p_index);
}

Transform2D VisualServerRaster::multimesh_instance_get_transform_2d(RID p_multimesh, int p_index) const {
	ServerLock lock;
	return VSG::storage->multimesh_instance_get_transform_2d(p_multimesh, p_index);
}

Color VisualServerRaster::multimesh_instance_get_color(RID p_multimesh, int p_index) const {
	ServerLock lock;
	return VSG::storage->multimesh_instance_get_color(p_multimesh, p_index);
}

Color VisualServerRaster::multimesh_instance_get_custom_data(RID p_multimesh, int p_index) const {
	ServerLock lock;
	return VSG::storage->multimesh_instance_get_custom_data(p_multimesh, p_index);
}

// Writes the data of the instances in one go. Setting transform and colour one by one for 1000
// instances would take the lock and count a change 2000 times; this does both once. It also keeps
// a frame from being drawn with half of the instances updated.
void VisualServerRaster::multimesh_set_as_bulk_array(RID p_multimesh, const PoolRealArray &p_array) {
	ServerLock lock;
	_count_change();
	VSG::storage->multimesh_set_as_bulk_array(p_multimesh, p_array);
}

// Works apart from the allocated count, so the number drawn can be changed without another
// multimesh_allocate() and without sending the instance data again.
void VisualServerRaster::multimesh_set_visible_instances(RID p_multimesh, int p_visible) {
	ServerLock lock;
	_count_change();
	VSG::storage->multimesh_set_visible_instances(p_multimesh, p_visible);
}

int VisualServerRaster::multimesh_get_visible_instances(RID p_multimesh) const {
	ServerLock lock;
	return VSG::storage->multimesh_get_visible_instances(p_multimesh);
}

RID VisualServerRaster::immediate_create() {
	ServerLock lock;
	return VSG::storage->immediate_create();
}

// Opens a sequence that ends with immediate_end(). The lock is released after each call, so the
// sequence as a whole is not atomic: a triangle with a normal and a UV per vertex takes 1 + 3 * 3
// + 1 = 11 separate locks, and another thread may draw in between.
void VisualServerRaster::immediate_begin(RID p_immediate, PrimitiveType p_primitive, RID p_texture) {
	ServerLock lock;
	_count_change();
	VSG::storage->immediate_begin(p_immediate, p_primitive, p_texture);
}

void VisualServerRaster::immediate_vertex(RID p_immediate, const Vector3 &p_vertex) {
	ServerLock lock;
	_count_change();
	VSG::storage->immediate_vertex(p_immediate, p_vertex);
}

void VisualServerRaster::immediate_normal(RID p_immediate, const Vector3 &p_normal) {
	ServerLock lock;
	_count_change();
	VSG::storage->immediate_normal(p_immediate, p_normal);
}

// A tangent needs four numbers, the direction plus one more, so it is carried in a Plane: the
// normal holds the direction and d the fourth value.
void VisualServerRaster::immediate_tangent(RID p_immediate, const Plane &p_tangent) {
	ServerLock lock;
	_count_change();
	VSG::storage->immediate_tangent(p_immediate, p_tangent);
}

void VisualServerRaster::immediate_color(RID p_immediate, const Color &p_color) {
	ServerLock lock;
	_count_change();
	VSG::storage->immediate_color(p_immediate, p_color);
}

void VisualServerRaster::immediate_uv(RID p_immediate, const Vector2 &p_uv) {
	ServerLock lock;
	_count_change();
	VSG::storage->immediate_uv(p_immediate, p_uv);
}

void VisualServerRaster::immediate_uv2(RID p_immediate, const Vector2 &p_uv) {
	ServerLock lock;
	_count_change();
	VSG::storage->immediate_uv2(p_immediate, p_uv);
}

void VisualServerRaster::immediate_end(RID p_immediate) {
	ServerLock lock;
	_count_change();
	VSG::storage->immediate_end(p_immediate);
}

// Counterpart to the building calls. Geometry that is rebuilt from scratch is cleared first and
// then described again from immediate_begin().
void VisualServerRaster::immediate_clear(RID p_immediate) {
	ServerLock lock;
	_count_change();
	VSG::storage->immediate_clear(p_immediate);
}

void VisualServerRaster::immediate_set_material(RID p_immediate, RID p_material) {
	ServerLock lock;
	_count_change();
	VSG::storage->immediate_set_material(p_immediate, p_material);
}

RID VisualServerRaster::immediate_get_material(RID p_immediate) const {
	ServerLock lock;
	return VSG::storage->immediate_get_material(p_immediate);
}

RID VisualServerRaster::skeleton_create() {
	ServerLock lock;
	return VSG::storage->skeleton_create();
}

// p_is_2d decides which pair of bone methods applies afterwards: the Transform ones or those
// ending in _2d. The choice is made for the whole skeleton and not per bone.
void VisualServerRaster::skeleton_allocate(RID p_skeleton, int p_bones, bool p_is_2d) {
	ServerLock lock;
	_count_change();
	VSG::storage->skeleton_allocate(p_skeleton, p_bones, p_is_2d);
}

int VisualServerRaster::skeleton_get_bone_count(RID p_skeleton) const {
	ServerLock lock;
	return VSG::storage->skeleton_get_bone_count(p_skeleton);
}

void VisualServerRaster::skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) {
	ServerLock lock;
	_count_change();
	VSG::storage->skeleton_bone_set_transform(p_skeleton, p_bone, p_transform);
}

Transform VisualServerRaster::skeleton_bone_get_transform(RID p_skeleton, int p_bone) const {
	ServerLock lock;
	return VSG::storage->skeleton_bone_get_transform(p_skeleton, p_bone);
}

void VisualServerRaster::skeleton_bone_set_transform_2d(RID p_skeleton, int p_bone, const Transform2D &p_transform) {
	ServerLock lock;
	_count_change();
	VSG::storage->skeleton_bone_set_transform_2d(p_skeleton, p_bone, p_transform);
}

Transform2D VisualServerRaster::skeleton_bone_get_transform_2d(RID p_skeleton, int p_bone) const {
	ServerLock lock;
	return VSG::storage->skeleton_bone_get_transform_2d(p_skeleton, p_bone);
}

// Sets one transform for the whole 2D skeleton, beside the per-bone ones. It has no 3D counterpart
// among these methods.
void VisualServerRaster::skeleton_set_base_transform_2d(RID p_skeleton, const Transform2D &p_base_transform) {
	ServerLock lock;
	_count_change();
	VSG::storage->skeleton_set_base_transform_2d(p_skeleton, p_base_transform);
}

// The three light creators differ only in the type they give to light_create(). No method here
// changes that type later, so turning one kind of light into another means making a new one.
RID VisualServerRaster::directional_light_create() {
	ServerLock lock;
	return VSG::storage->light_create(VS::LIGHT_DIRECTIONAL);
}

RID VisualServerRaster::omni_light_create() {
	ServerLock lock;
	return VSG::storage->light_create(VS::LIGHT_OMNI);
}

RID VisualServerRaster::spot_light_create() {
	ServerLock lock;
	return VSG::storage->light_create(VS::LIGHT_SPOT);
}

void VisualServerRaster::light_set_color(RID p_light, const Color &p_color) {
	ServerLock lock;
	_count_change();
	VSG::storage->light_set_color(p_light, p_color);
}

// One float per LightParam value covers the numeric settings, so a new parameter needs a new enum
// value and back-end support but no new method in this class.
void VisualServerRaster::light_set_param(RID p_light, LightParam p_param, float p_value) {
	ServerLock lock;
	_count_change();
	VSG::storage->light_set_param(p_light, p_param, p_value);
}

void VisualServerRaster::light_set_shadow(RID p_light, bool p_enabled) {
	ServerLock lock;
	_count_change();
	VSG::storage->light_set_shadow(p_light, p_enabled);
}

void VisualServerRaster::light_set_shadow_color(RID p_light, const Color &p_color) {
	ServerLock lock;
	_count_change();
	VSG::storage->light_set_shadow_color(p_light, p_color);
}

void VisualServerRaster::light_set_projector(RID p_light, RID p_texture) {
	ServerLock lock;
	_count_change();
	VSG::storage->light_set_projector(p_light, p_texture);
}

void VisualServerRaster::light_set_negative(RID p_light, bool p_enable) {
	ServerLock lock;
	_count_change();
	VSG::storage->light_set_negative(p_light, p_enable);
}

// p_mask is a set of bits. A mask of 5 is binary 101 and selects the layers on bits 0 and 2, to be
// compared with the masks set by instance_set_layer_mask().
void VisualServerRaster::light_set_cull_mask(RID p_light, uint32_t p_mask) {
	ServerLock lock;
	_count_change();
	VSG::storage->light_set_cull_mask(p_light, p_mask);
}

void VisualServerRaster::light_set_reverse_cull_face_mode(RID p_light, bool p_enabled) {
	ServerLock lock;
	_count_change();
	VSG::storage->light_set_reverse_cull_face_mode(p_light, p_enabled);
}

void VisualServerRaster::light_set_use_gi(RID p_light, bool p_enabled) {
	ServerLock lock;
	_count_change();
	VSG::storage->light_set_use_gi(p_light, p_enabled);
}

void VisualServerRaster::light_set_bake_mode(RID p_light, LightBakeMode p_bake_mode) {
	ServerLock lock;
	_count_change();
	VSG::storage->light_set_bake_mode(p_light, p_bake_mode);
}

// From here on the names carry the light type. The plain light_* setters apply to lights from any
// of the three creators, while light_omni_* and light_directional_* are meant for RIDs made by the
// matching one.
void VisualServerRaster::light_omni_set_shadow_mode(RID p_light, LightOmniShadowMode p_mode) {
	ServerLock lock;
	_count_change();
	VSG::storage->light_omni_set_shadow_mode(p_light, p_mode);
}

void VisualServerRaster::light_omni_set_shadow_detail(RID p_light, LightOmniShadowDetail p_detail) {
	ServerLock lock;
	_count_change();
	VSG::storage->light_omni_set_shadow_detail(p_light, p_detail);
}

void VisualServerRaster::light_directional_set_shadow_mode(RID p_light, LightDirectionalShadowMode p_mode) {
	ServerLock lock;
	_count_change();
	VSG::storage->light_directional_set_shadow_mode(p_light, p_mode);
}

void VisualServerRaster::light_directional_set_blend_splits(RID p_light, bool p_enable) {
	ServerLock lock;
	_count_change();
	VSG::storage->light_directional_set_blend_splits(p_light, p_enable);
}

void VisualServerRaster::light_directional_set_shadow_depth_range_mode(RID p_light, LightDirectionalShadowDepthRangeMode p_range_mode) {
	ServerLock lock;
	_count_change();
	VSG::storage->light_directional_set_shadow_depth_range_mode(p_light, p_range_mode);
}

// A reflection probe is a storage resource with no position of its own in these setters. It enters
// a scene when an instance takes it as its base through instance_set_base().
RID VisualServerRaster::reflection_probe_create() {
	ServerLock lock;
	return VSG::storage->reflection_probe_create();
}

void VisualServerRaster::reflection_probe_set_update_mode(RID p_probe, ReflectionProbeUpdateMode p_mode) {
	ServerLock lock;
	_count_change();
	VSG::storage->reflection_probe_set_update_mode(p_probe, p_mode);
}

void VisualServerRaster::reflection_probe_set_intensity(RID p_probe, float p_intensity) {
	ServerLock lock;
	_count_change();
	VSG::storage->reflection_probe_set_intensity(p_probe, p_intensity);
}

void VisualServerRaster::reflection_probe_set_interior_ambient(RID p_probe, const Color &p_color) {
	ServerLock lock;
	_count_change();
	VSG::storage->reflection_probe_set_interior_ambient(p_probe, p_color);
}

// Ambient colour, ambient energy and the probe's share in it are three separate settings. Changing
// all three takes three locks, and a frame may fall between them.
void VisualServerRaster::reflection_probe_set_interior_ambient_energy(RID p_probe, float p_energy) {
	ServerLock lock;
	_count_change();
	VSG::storage->reflection_probe_set_interior_ambient_energy(p_probe, p_energy);
}

void VisualServerRaster::reflection_probe_set_interior_ambient_probe_contribution(RID p_probe, float p_contribution) {
	ServerLock lock;
	_count_change();
	VSG::storage->reflection_probe_set_interior_ambient_probe_contribution(p_probe, p_contribution);
}

void VisualServerRaster::reflection_probe_set_max_distance(RID p_probe, float p_distance) {
	ServerLock lock;
	_count_change();
	VSG::storage->reflection_probe_set_max_distance(p_probe, p_distance);
}

void VisualServerRaster::reflection_probe_set_extents(RID p_probe, const Vector3 &p_extents) {
	ServerLock lock;
	_count_change();
	VSG::storage->reflection_probe_set_extents(p_probe, p_extents);
}

void VisualServerRaster::reflection_probe_set_origin_offset(RID p_probe, const Vector3 &p_offset) {
	ServerLock lock;
	_count_change();
	VSG::storage->reflection_probe_set_origin_offset(p_probe, p_offset);
}

void VisualServerRaster::reflection_probe_set_as_interior(RID p_probe, bool p_enable) {
	ServerLock lock;
	_count_change();
	VSG::storage->reflection_probe_set_as_interior(p_probe, p_enable);
}

void VisualServerRaster::reflection_probe_set_enable_box_projection(RID p_probe, bool p_enable) {
	ServerLock lock;
	_count_change();
	VSG::storage->reflection_probe_set_enable_box_projection(p_probe, p_enable);
}

void VisualServerRaster::reflection_probe_set_enable_shadows(RID p_probe, bool p_enable) {
	ServerLock lock;
	_count_change();
	VSG::storage->reflection_probe_set_enable_shadows(p_probe, p_enable);
}

void VisualServerRaster::reflection_probe_set_cull_mask(RID p_probe, uint32_t p_layers) {
	ServerLock lock;
	_count_change();
	VSG::storage->reflection_probe_set_cull_mask(p_probe, p_layers);
}

RID VisualServerRaster::gi_probe_create() {
	ServerLock lock;
	return VSG::storage->gi_probe_create();
}

// Bounds, cell size, cell transform and dynamic data describe the same grid but are set by
// separate calls. Whoever replaces baked data has to keep the four in step, since nothing here
// compares them.
void VisualServerRaster::gi_probe_set_bounds(RID p_probe, const AABB &p_bounds) {
	ServerLock lock;
	_count_change();
	VSG::storage->gi_probe_set_bounds(p_probe, p_bounds);
}

AABB VisualServerRaster::gi_probe_get_bounds(RID p_probe) const {
	ServerLock lock;
	return VSG::storage->gi_probe_get_bounds(p_probe);
}

void VisualServerRaster::gi_probe_set_cell_size(RID p_probe, float p_size) {
	ServerLock lock;
	_count_change();
	VSG::storage->gi_probe_set_cell_size(p_probe, p_size);
}

float VisualServerRaster::gi_probe_get_cell_size(RID p_probe) const {
	ServerLock lock;
	return VSG::storage->gi_probe_get_cell_size(p_probe);
}

void VisualServerRaster::gi_probe_set_to_cell_xform(RID p_probe, const Transform &p_xform) {
	ServerLock lock;
	_count_change();
	VSG::storage->gi_probe_set_to_cell_xform(p_probe, p_xform);
}

Transform VisualServerRaster::gi_probe_get_to_cell_xform(RID p_probe) const {
	ServerLock lock;
	return VSG::storage->gi_probe_get_to_cell_xform(p_probe);
}

// The baked grid travels as a plain integer array. This layer passes it on whole and does not look
// at its layout or length.
void VisualServerRaster::gi_probe_set_dynamic_data(RID p_probe, const PoolIntArray &p_data) {
	ServerLock lock;
	_count_change();
	VSG::storage->gi_probe_set_dynamic_data(p_probe, p_data);
}

PoolIntArray VisualServerRaster::gi_probe_get_dynamic_data(RID p_probe) const {
	ServerLock lock;
	return VSG::storage->gi_probe_get_dynamic_data(p_probe);
}

void VisualServerRaster::gi_probe_set_dynamic_range(RID p_probe, int p_range) {
	ServerLock lock;
	_count_change();
	VSG::storage->gi_probe_set_dynamic_range(p_probe, p_range);
}

int VisualServerRaster::gi_probe_get_dynamic_range(RID p_probe) const {
	ServerLock lock;
	return VSG::storage->gi_probe_get_dynamic_range(p_probe);
}

void VisualServerRaster::gi_probe_set_energy(RID p_probe, float p_energy) {
	ServerLock lock;
	_count_change();
	VSG::storage->gi_probe_set_energy(p_probe, p_energy);
}

float VisualServerRaster::gi_probe_get_energy(RID p_probe) const {
	ServerLock lock;
	return VSG::storage->gi_probe_get_energy(p_probe);
}

void VisualServerRaster::gi_probe_set_bias(RID p_probe, float p_bias) {
	ServerLock lock;
	_count_change();
	VSG::storage->gi_probe_set_bias(p_probe, p_bias);
}

float VisualServerRaster::gi_probe_get_bias(RID p_probe) const {
	ServerLock lock;
	return VSG::storage->gi_probe_get_bias(p_probe);
}

void VisualServerRaster::gi_probe_set_normal_bias(RID p_probe, float p_bias) {
	ServerLock lock;
	_count_change();
	VSG::storage->gi_probe_set_normal_bias(p_probe, p_bias);
}

float VisualServerRaster::gi_probe_get_normal_bias(RID p_probe) const {
	ServerLock lock;
	return VSG::storage->gi_probe_get_normal_bias(p_probe);
}

void VisualServerRaster::gi_probe_set_propagation(RID p_probe, float p_propagation) {
	ServerLock lock;
	_count_change();
	VSG::storage->gi_probe_set_propagation(p_probe, p_propagation);
}

float VisualServerRaster::gi_probe_get_propagation(RID p_probe) const {
	ServerLock lock;
	return VSG::storage->gi_probe_get_propagation(p_probe);
}

void VisualServerRaster::gi_probe_set_interior(RID p_probe, bool p_enable) {
	ServerLock lock;
	_count_change();
	VSG::storage->gi_probe_set_interior(p_probe, p_enable);
}

bool VisualServerRaster::gi_probe_is_interior(RID p_probe) const {
	ServerLock lock;
	return VSG::storage->gi_probe_is_interior(p_probe);
}

// The read side of this setting is gi_probe_is_compressed(), named differently from the setter,
// just as gi_probe_is_interior() belongs to gi_probe_set_interior().
void VisualServerRaster::gi_probe_set_compress(RID p_probe, bool p_enable) {
	ServerLock lock;
	_count_change();
	VSG::storage->gi_probe_set_compress(p_probe, p_enable);
}

bool VisualServerRaster::gi_probe_is_compressed(RID p_probe) const {
	ServerLock lock;
	return VSG::storage->gi_probe_is_compressed(p_probe);
}

RID VisualServerRaster::lightmap_capture_create() {
	ServerLock lock;
	return VSG::storage->lightmap_capture_create();
}

void VisualServerRaster::lightmap_capture_set_bounds(RID p_capture, const AABB &p_bounds) {
	ServerLock lock;
	_count_change();
	VSG::storage->lightmap_capture_set_bounds(p_capture, p_bounds);
}

AABB VisualServerRaster::lightmap_capture_get_bounds(RID p_capture) const {
	ServerLock lock;
	return VSG::storage->lightmap_capture_get_bounds(p_capture);
}

// The octree is handed over as raw bytes, while its cell transform and subdivision are set by
// their own calls. Data from a new bake therefore needs all three updated, or the bytes will be
// read with the old cell layout.
void VisualServerRaster::lightmap_capture_set_octree(RID p_capture, const PoolByteArray &p_octree) {
	ServerLock lock;
	_count_change();
	VSG::storage->lightmap_capture_set_octree(p_capture, p_octree);
}

void VisualServerRaster::lightmap_capture_set_octree_cell_transform(RID p_capture, const Transform &p_xform) {
	ServerLock lock;
	_count_change();
	VSG::storage->lightmap_capture_set_octree_cell_transform(p_capture, p_xform);
}

Transform VisualServerRaster::lightmap_capture_get_octree_cell_transform(RID p_capture) const {
	ServerLock lock;
	return VSG::storage->lightmap_capture_get_octree_cell_transform(p_capture);
}

void VisualServerRaster::lightmap_capture_set_octree_cell_subdiv(RID p_capture, int p_subdiv) {
	ServerLock lock;
	_count_change();
	VSG::storage->lightmap_capture_set_octree_cell_subdiv(p_capture, p_subdiv);
}

int VisualServerRaster::lightmap_capture_get_octree_cell_subdiv(RID p_capture) const {
	ServerLock lock;
	return VSG::storage->lightmap_capture_get_octree_cell_subdiv(p_capture);
}

PoolByteArray VisualServerRaster::lightmap_capture_get_octree(RID p_capture) const {
	ServerLock lock;
	return VSG::storage->lightmap_capture_get_octree(p_capture);
}

void VisualServerRaster::lightmap_capture_set_energy(RID p_capture, float p_energy) {
	ServerLock lock;
	_count_change();
	VSG::storage->lightmap_capture_set_energy(p_capture, p_energy);
}

float VisualServerRaster::lightmap_capture_get_energy(RID p_capture) const {
	ServerLock lock;
	return VSG::storage->lightmap_capture_get_energy(p_capture);
}

void VisualServerRaster::lightmap_capture_set_interior(RID p_capture, bool p_interior) {
	ServerLock lock;
	_count_change();
	VSG::storage->lightmap_capture_set_interior(p_capture, p_interior);
}

bool VisualServerRaster::lightmap_capture_is_interior(RID p_capture) const {
	ServerLock lock;
	return VSG::storage->lightmap_capture_is_interior(p_capture);
}

RID VisualServerRaster::particles_create() {
	ServerLock lock;
	return VSG::storage->particles_create();
}

void VisualServerRaster::particles_set_emitting(RID p_particles, bool p_emitting) {
	ServerLock lock;
	_count_change();
	VSG::storage->particles_set_emitting(p_particles, p_emitting);
}

// Unlike most getters this one is not const, so it cannot be called through a const server
// pointer. The same goes for particles_is_inactive() and particles_get_current_aabb(). None of
// them counts a change.
bool VisualServerRaster::particles_get_emitting(RID p_particles) {
	ServerLock lock;
	return VSG::storage->particles_get_emitting(p_particles);
}

void VisualServerRaster::particles_set_amount(RID p_particles, int p_amount) {
	ServerLock lock;
	_count_change();
	VSG::storage->particles_set_amount(p_particles, p_amount);
}

void VisualServerRaster::particles_set_lifetime(RID p_particles, float p_lifetime) {
	ServerLock lock;
	_count_change();
	VSG::storage->particles_set_lifetime(p_particles, p_lifetime);
}

void VisualServerRaster::particles_set_one_shot(RID p_particles, bool p_one_shot) {
	ServerLock lock;
	_count_change();
	VSG::storage->particles_set_one_shot(p_particles, p_one_shot);
}

void VisualServerRaster::particles_set_pre_process_time(RID p_particles, float p_time) {
	ServerLock lock;
	_count_change();
	VSG::storage->particles_set_pre_process_time(p_particles, p_time);
}

void VisualServerRaster::particles_set_explosiveness_ratio(RID p_particles, float p_ratio) {
	ServerLock lock;
	_count_change();
	VSG::storage->particles_set_explosiveness_ratio(p_particles, p_ratio);
}

void VisualServerRaster::particles_set_randomness_ratio(RID p_particles, float p_ratio) {
	ServerLock lock;
	_count_change();
	VSG::storage->particles_set_randomness_ratio(p_particles, p_ratio);
}

void VisualServerRaster::particles_set_custom_aabb(RID p_particles, const AABB &p_aabb) {
	ServerLock lock;
	_count_change();
	VSG::storage->particles_set_custom_aabb(p_particles, p_aabb);
}

void VisualServerRaster::particles_set_speed_scale(RID p_particles, float p_scale) {
	ServerLock lock;
	_count_change();
	VSG::storage->particles_set_speed_scale(p_particles, p_scale);
}

void VisualServerRaster::particles_set_use_local_coordinates(RID p_particles, bool p_enable) {
	ServerLock lock;
	_count_change();
	VSG::storage->particles_set_use_local_coordinates(p_particles, p_enable);
}

// The process material drives the particles' simulation. What they look like comes from the meshes
// given to particles_set_draw_pass_mesh() and the materials on those.
void VisualServerRaster::particles_set_process_material(RID p_particles, RID p_material) {
	ServerLock lock;
	_count_change();
	VSG::storage->particles_set_process_material(p_particles, p_material);
}

void VisualServerRaster::particles_set_fixed_fps(RID p_particles, int p_fps) {
	ServerLock lock;
	_count_change();
	VSG::storage->particles_set_fixed_fps(p_particles, p_fps);
}

void VisualServerRaster::particles_set_fractional_delta(RID p_particles, bool p_enable) {
	ServerLock lock;
	_count_change();
	VSG::storage->particles_set_fractional_delta(p_particles, p_enable);
}

bool VisualServerRaster::particles_is_inactive(RID p_particles) {
	ServerLock lock;
	return VSG::storage->particles_is_inactive(p_particles);
}

// A request and not a setting: it stores no value the caller could read back, but it is counted as
// a change like the setters.
void VisualServerRaster::particles_request_process(RID p_particles) {
	ServerLock lock;
	_count_change();
	VSG::storage->particles_request_process(p_particles);
}

void VisualServerRaster::particles_restart(RID p_particles) {
	ServerLock lock;
	_count_change();
	VSG::storage->particles_restart(p_particles);
}

void VisualServerRaster::particles_set_draw_order(RID p_particles, ParticlesDrawOrder p_order) {
	ServerLock lock;
	_count_change();
	VSG::storage->particles_set_draw_order(p_particles, p_order);
}

// Sets how many passes exist, and particles_set_draw_pass_mesh() then fills them by index. With a
// count of 2 the valid passes are 0 and 1, so the count has to be set before the meshes.
void VisualServerRaster::particles_set_draw_passes(RID p_particles, int p_count) {
	ServerLock lock;
	_count_change();
	VSG::storage->particles_set_draw_passes(p_particles, p_count);
}

void VisualServerRaster::particles_set_draw_pass_mesh(RID p_particles, int p_pass, RID p_mesh) {
	ServerLock lock;
	_count_change();
	VSG::storage->particles_set_draw_pass_mesh(p_particles, p_pass, p_mesh);
}

AABB VisualServerRaster::particles_get_current_aabb(RID p_particles) {
	ServerLock lock;
	return VSG::storage->particles_get_current_aabb(p_particles);
}

void VisualServerRaster::particles_set_emission_transform(RID p_particles, const Transform &p_transform) {
	ServerLock lock;
	_count_change();
	VSG::storage->particles_set_emission_transform(p_particles, p_transform);
}

// Cameras belong to VSG::scene and not to storage, so their RIDs mean nothing to the storage calls
// above. free() reaches this owner only after storage, canvas and viewport have turned the RID
// down.
RID VisualServerRaster::camera_create() {
	ServerLock lock;
	return VSG::scene->camera_create();
}

// The projection is sent as a whole. To move just the far plane, a caller has to pass the field of
// view and near plane again, and the same holds for the orthogonal and frustum forms.
void VisualServerRaster::camera_set_perspective(RID p_camera, float p_fov, float p_z_near, float p_z_far) {
	ServerLock lock;
	_count_change();
	VSG::scene->camera_set_perspective(p_camera, p_fov, p_z_near, p_z_far);
}

void VisualServerRaster::camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far) {
	ServerLock lock;
	_count_change();
	VSG::scene->camera_set_orthogonal(p_camera, p_size, p_z_near, p_z_far);
}

void VisualServerRaster::camera_set_frustum(RID p_camera, float p_size, const Vector2 &p_offset, float p_z_near, float p_z_far) {
	ServerLock lock;
	_count_change();
	VSG::scene->camera_set_frustum(p_camera, p_size, p_offset, p_z_near, p_z_far);
}

void VisualServerRaster::camera_set_transform(RID p_camera, const Transform &p_transform) {
	ServerLock lock;
	_count_change();
	VSG::scene->camera_set_transform(p_camera, p_transform);
}

void VisualServerRaster::camera_set_cull_mask(RID p_camera, uint32_t p_layers) {
	ServerLock lock;
	_count_change();
	VSG::scene->camera_set_cull_mask(p_camera, p_layers);
}

// The environment is made by the rasterizer's scene and the camera by VSG::scene; only the RID is
// shared. An environment can also be attached to a scenario, either as its main one or as its
// fallback.
void VisualServerRaster::camera_set_environment(RID p_camera, RID p_env) {
	ServerLock lock;
	_count_change();
	VSG::scene->camera_set_environment(p_camera, p_env);
}

void VisualServerRaster::camera_set_use_vertical_aspect(RID p_camera, bool p_enable) {
	ServerLock lock;
	_count_change();
	VSG::scene->camera_set_use_vertical_aspect(p_camera, p_enable);
}

RID VisualServerRaster::viewport_create() {
	ServerLock lock;
	return VSG::viewport->viewport_create();
}

void VisualServerRaster::viewport_set_use_arvr(RID p_viewport, bool p_use_arvr) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_use_arvr(p_viewport, p_use_arvr);
}

void VisualServerRaster::viewport_set_size(RID p_viewport, int p_width, int p_height) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_size(p_viewport, p_width, p_height);
}

void VisualServerRaster::viewport_set_active(RID p_viewport, bool p_active) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_active(p_viewport, p_active);
}

// Both arguments are viewports: the child first and its parent second.
void VisualServerRaster::viewport_set_parent_viewport(RID p_viewport, RID p_parent_viewport) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_parent_viewport(p_viewport, p_parent_viewport);
}

// Sends the target rectangle and the screen together. viewport_detach() is the reverse and needs
// only the viewport.
void VisualServerRaster::viewport_attach_to_screen(RID p_viewport, const Rect2 &p_rect, int p_screen) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_attach_to_screen(p_viewport, p_rect, p_screen);
}

void VisualServerRaster::viewport_set_render_direct_to_screen(RID p_viewport, bool p_enabled) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_render_direct_to_screen(p_viewport, p_enabled);
}

void VisualServerRaster::viewport_detach(RID p_viewport) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_detach(p_viewport);
}

void VisualServerRaster::viewport_set_update_mode(RID p_viewport, ViewportUpdateMode p_update_mode) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_update_mode(p_viewport, p_update_mode);
}

void VisualServerRaster::viewport_set_vflip(RID p_viewport, bool p_enabled) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_vflip(p_viewport, p_enabled);
}

void VisualServerRaster::viewport_set_clear_mode(RID p_viewport, ViewportClearMode p_clear_mode) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_clear_mode(p_viewport, p_clear_mode);
}

// The viewport server answers this, but the result is a texture RID that can be used where a
// texture is expected, for example in canvas_item_add_texture_rect(). That is how one viewport's
// output is shown inside another.
RID VisualServerRaster::viewport_get_texture(RID p_viewport) const {
	ServerLock lock;
	return VSG::viewport->viewport_get_texture(p_viewport);
}

void VisualServerRaster::viewport_set_hide_scenario(RID p_viewport, bool p_hidden) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_hide_scenario(p_viewport, p_hidden);
}

void VisualServerRaster::viewport_set_hide_canvas(RID p_viewport, bool p_hidden) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_hide_canvas(p_viewport, p_hidden);
}

void VisualServerRaster::viewport_set_disable_environment(RID p_viewport, bool p_disabled) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_disable_environment(p_viewport, p_disabled);
}

void VisualServerRaster::viewport_set_disable_3d(RID p_viewport, bool p_disabled) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_disable_3d(p_viewport, p_disabled);
}

void VisualServerRaster::viewport_set_keep_3d_linear(RID p_viewport, bool p_keep_3d_linear) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_keep_3d_linear(p_viewport, p_keep_3d_linear);
}

// The viewport is where the separate parts meet: camera and scenario come from VSG::scene,
// canvases from VSG::canvas. It has one camera and one scenario, while canvases are attached and
// removed one by one.
void VisualServerRaster::viewport_attach_camera(RID p_viewport, RID p_camera) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_attach_camera(p_viewport, p_camera);
}

void VisualServerRaster::viewport_set_scenario(RID p_viewport, RID p_scenario) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_scenario(p_viewport, p_scenario);
}

void VisualServerRaster::viewport_attach_canvas(RID p_viewport, RID p_canvas) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_attach_canvas(p_viewport, p_canvas);
}

void VisualServerRaster::viewport_remove_canvas(RID p_viewport, RID p_canvas) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_remove_canvas(p_viewport, p_canvas);
}

// The transform belongs to the pair of viewport and canvas, as does the stacking order set further
// below. One canvas can thus be shown in two viewports at different offsets and layers.
// viewport_set_global_canvas_transform() takes no canvas and applies to the viewport as a whole.
void VisualServerRaster::viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Transform2D &p_offset) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_canvas_transform(p_viewport, p_canvas, p_offset);
}

void VisualServerRaster::viewport_set_transparent_background(RID p_viewport, bool p_enabled) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_transparent_background(p_viewport, p_enabled);
}

void VisualServerRaster::viewport_set_global_canvas_transform(RID p_viewport, const Transform2D &p_transform) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_global_canvas_transform(p_viewport, p_transform);
}

// Layer comes before sublayer. Both are plain ints, so reversing them would go unnoticed by the
// compiler.
void VisualServerRaster::viewport_set_canvas_stacking(RID p_viewport, RID p_canvas, int p_layer, int p_sublayer) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_canvas_stacking(p_viewport, p_canvas, p_layer, p_sublayer);
}

void VisualServerRaster::viewport_set_shadow_atlas_size(RID p_viewport, int p_size) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_shadow_atlas_size(p_viewport, p_size);
}

// Divides one quarter of the shadow atlas, so setting up the whole atlas takes four calls, each
// with its own p_subdivision. The total size is set apart, by viewport_set_shadow_atlas_size().
void VisualServerRaster::viewport_set_shadow_atlas_quadrant_subdivision(RID p_viewport, int p_quadrant, int p_subdivision) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_shadow_atlas_quadrant_subdivision(p_viewport, p_quadrant, p_subdivision);
}

void VisualServerRaster::viewport_set_msaa(RID p_viewport, ViewportMSAA p_msaa) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_msaa(p_viewport, p_msaa);
}

void VisualServerRaster::viewport_set_use_fxaa(RID p_viewport, bool p_fxaa) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_use_fxaa(p_viewport, p_fxaa);
}

void VisualServerRaster::viewport_set_use_debanding(RID p_viewport, bool p_debanding) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_use_debanding(p_viewport, p_debanding);
}

void VisualServerRaster::viewport_set_hdr(RID p_viewport, bool p_enabled) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_hdr(p_viewport, p_enabled);
}

void VisualServerRaster::viewport_set_usage(RID p_viewport, ViewportUsage p_usage) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_usage(p_viewport, p_usage);
}

// Returns one counter per call. Several counters read in a row may come from different frames,
// because the lock is released between calls.
int VisualServerRaster::viewport_get_render_info(RID p_viewport, ViewportRenderInfo p_info) {
	ServerLock lock;
	return VSG::viewport->viewport_get_render_info(p_viewport, p_info);
}

void VisualServerRaster::viewport_set_debug_draw(RID p_viewport, ViewportDebugDraw p_draw) {
	ServerLock lock;
	_count_change();
	VSG::viewport->viewport_set_debug_draw(p_viewport, p_draw);
}

// Environments are owned by VSG::scene_render, which the constructor gets from the rasterizer, and
// not by VSG::scene. This is why free() has a fifth owner to try at the end.
RID VisualServerRaster::environment_create() {
	ServerLock lock;
	return VSG::scene_render->environment_create();
}

void VisualServerRaster::environment_set_background(RID p_env, EnvironmentBG p_bg) {
	ServerLock lock;
	_count_change();
	VSG::scene_render->environment_set_background(p_env, p_bg);
}

void VisualServerRaster::environment_set_sky(RID p_env, RID p_sky) {
	ServerLock lock;
	_count_change();
	VSG::scene_render->environment_set_sky(p_env, p_sky);
}

void VisualServerRaster::environment_set_sky_custom_fov(RID p_env, float p_fov) {
	ServerLock lock;
	_count_change();
	VSG::scene_render->environment_set_sky_custom_fov(p_env, p_fov);
}

void VisualServerRaster::environment_set_sky_orientation(RID p_env, const Basis &p_orientation) {
	ServerLock lock;
	_count_change();
	VSG::scene_render->environment_set_sky_orientation(p_env, p_orientation);
}

void VisualServerRaster::environment_set_bg_color(RID p_env, const Color &p_color) {
	ServerLock lock;
	_count_change();
	VSG::scene_render->environment_set_bg_color(p_env, p_color);
}

void VisualServerRaster::environment_set_bg_energy(RID p_env, float p_energy) {
	ServerLock lock;
	_count_change();
	VSG::scene_render->environment_set_bg_energy(p_env, p_energy);
}

// p_max_layer is compared with canvas layers, so its meaning depends on the layers given to
// viewport_set_canvas_stacking().
void VisualServerRaster::environment_set_canvas_max_layer(RID p_env, int p_max_layer) {
	ServerLock lock;
	_count_change();
	VSG::scene_render->environment_set_canvas_max_layer(p_env, p_max_layer);
}

void VisualServerRaster::environment_set_ambient_light(RID p_env, const Color &p_color, float p_energy, float p_sky_contribution) {
	ServerLock lock;
	_count_change();
	VSG::scene_render->environment_set_ambient_light(p_env, p_color, p_energy, p_sky_contribution);
}

void VisualServerRaster::environment_set_camera_feed_id(RID p_env, int p_camera_feed_id) {
	ServerLock lock;
	_count_change();
	VSG::scene_render->environment_set_camera_feed_id(p_env, p_camera_feed_id);
}

// Near and far blur take identical argument lists, so a call aimed at the wrong one compiles
// without complaint. Each has its own p_enable, and both can be on at once.
void VisualServerRaster::environment_set_dof_blur_near(RID p_env, bool p_enable, float p_distance, float p_transition, float p_amount, EnvironmentDOFBlurQuality p_quality) {
	ServerLock lock;
	_count_change();
	VSG::scene_render->environment_set_dof_blur_near(p_env, p_enable, p_distance, p_transition, p_amount, p_quality);
}

void VisualServerRaster::environment_set_dof_blur_far(RID p_env, bool p_enable, float p_distance, float p_transition, float p_amount, EnvironmentDOFBlurQuality p_quality) {
	ServerLock lock;
	_count_change();
	VSG::scene_render->environment_set_dof_blur_far(p_env, p_enable, p_distance, p_transition, p_amount, p_quality);
}

// p_level_flags is a bit mask packed in an int, one bit for each glow level, while the values
// after it are plain amounts. The whole setup is sent each time, including the values a caller
// does not want to change.
void VisualServerRaster::environment_set_glow(RID p_env, bool p_enable, int p_level_flags, float p_intensity, float p_strength, float p_bloom_threshold, EnvironmentGlowBlendMode p_blend_mode, float p_hdr_bleed_threshold, float p_hdr_bleed_scale, float p_hdr_luminance_cap, bool p_bicubic_upscale) {
	ServerLock lock;
	_count_change();
	VSG::scene_render->environment_set_glow(p_env, p_enable, p_level_flags, p_intensity, p_strength, p_bloom_threshold, p_blend_mode, p_hdr_bleed_threshold, p_hdr_bleed_scale, p_hdr_luminance_cap, p_bicubic_upscale);
}

// p_auto_exposure is a bool standing between floats. C++ turns a non-zero float into true without
// an error, so an argument list shifted by one place still compiles; keep the order exactly as in
// the forwarded call.
void VisualServerRaster::environment_set_tonemap(RID p_env, EnvironmentToneMapper p_tone_mapper, float p_exposure, float p_white, bool p_auto_exposure, float p_min_luminance, float p_max_luminance, float p_auto_exposure_speed, float p_auto_exposure_grey) {
	ServerLock lock;
	_count_change();
	VSG::scene_render->environment_set_tonemap(p_env, p_tone_mapper, p_exposure, p_white, p_auto_exposure, p_min_luminance, p_max_luminance, p_auto_exposure_speed, p_auto_exposure_grey);
}

// p_color_correction is a texture RID that belongs to storage, handed to the rasterizer's scene as
// a reference.
void VisualServerRaster::environment_set_adjustment(RID p_env, bool p_enable, float p_brightness, float p_contrast, float p_saturation, RID p_color_correction) {
	ServerLock lock;
	_count_change();
	VSG::scene_render->environment_set_adjustment(p_env, p_enable, p_brightness, p_contrast, p_saturation, p_color_correction);
}

void VisualServerRaster::environment_set_ssr(RID p_env, bool p_enable, int p_max_steps, float p_fade_in, float p_fade_out, float p_depth_tolerance, bool p_roughness) {
	ServerLock lock;
	_count_change();
	VSG::scene_render->environment_set_ssr(p_env, p_enable, p_max_steps, p_fade_in, p_fade_out, p_depth_tolerance, p_roughness);
}

// Thirteen arguments, eight of them floats, with the two radius and intensity pairs interleaved:
// radius, intensity, radius2, intensity2. Swapped floats are not caught by the compiler, so check
// the order in this signature against the call below when editing.
void VisualServerRaster::environment_set_ssao(RID p_env, bool p_enable, float p_radius, float p_intensity, float p_radius2, float p_intensity2, float p_bias, float p_light_affect, float p_ao_channel_affect, const Color &p_color, EnvironmentSSAOQuality p_quality, EnvironmentSSAOBlur p_blur, float p_edge_sharpness) {
	ServerLock lock;
	_count_change();
	VSG::scene_render->environment_set_ssao(p_env, p_enable, p_radius, p_intensity, p_radius2, p_intensity2, p_bias, p_light_affect, p_ao_channel_affect, p_color, p_quality, p_blur, p_edge_sharpness);
}

// Fog is split over three calls, each with its own p_enable: this one for the fog as a whole, the
// next two for its depth and height parts.
void VisualServerRaster::environment_set_fog(RID p_env, bool p_enable, const Color &p_color, const Color &p_sun_color, float p_sun_amount) {
	ServerLock lock;
	_count_change();
	VSG::scene_render->environment_set_fog(p_env, p_enable, p_color, p_sun_color, p_sun_amount);
}

void VisualServerRaster::environment_set_fog_depth(RID p_env, bool p_enable, float p_depth_begin, float p_depth_end, float p_depth_curve, bool p_transmit, float p_transmit_curve) {
	ServerLock lock;
	_count_change();
	VSG::scene_render->environment_set_fog_depth(p_env, p_enable, p_depth_begin, p_depth_end, p_depth_curve, p_transmit, p_transmit_curve);
}

void VisualServerRaster::environment_set_fog_height(RID p_env, bool p_enable, float p_min_height, float p_max_height, float p_height_curve) {
	ServerLock lock;
	_count_change();
	VSG::scene_render->environment_set_fog_height(p_env, p_enable, p_min_height, p_max_height, p_height_curve);
}

// Scenarios go back to VSG::scene, although the environment calls just above go to
// VSG::scene_render. The two pointers refer to different objects despite their similar names.
RID VisualServerRaster::scenario_create() {
	ServerLock lock;
	return VSG::scene->scenario_create();
}

void VisualServerRaster::scenario_set_debug(RID p_scenario, ScenarioDebugMode p_debug_mode) {
	ServerLock lock;
	_count_change();
	VSG::scene->scenario_set_debug(p_scenario, p_debug_mode);
}

void VisualServerRaster::scenario_set_environment(RID p_scenario, RID p_environment) {
	ServerLock lock;
	_count_change();
	VSG::scene->scenario_set_environment(p_scenario, p_environment);
}

// Size and subdivision are given together because the subdivision only has meaning for a given
// atlas size.
void VisualServerRaster::scenario_set_reflection_atlas_size(RID p_scenario, int p_size, int p_subdiv) {
	ServerLock lock;
	_count_change();
	VSG::scene->scenario_set_reflection_atlas_size(p_scenario, p_size, p_subdiv);
}

void VisualServerRaster::scenario_set_fallback_environment(RID p_scenario, RID p_environment) {
	ServerLock lock;
	_count_change();
	VSG::scene->scenario_set_fallback_environment(p_scenario, p_environment);
}

RID VisualServerRaster::instance_create() {
	ServerLock lock;
	return VSG::scene->instance_create();
}

// Ties a resource, such as a mesh, light, probe or particle system, to an instance. The instance
// holds transform, visibility and layer mask, so a single base can appear many times in different
// places.
void VisualServerRaster::instance_set_base(RID p_instance, RID p_base) {
	ServerLock lock;
	_count_change();
	VSG::scene->instance_set_base(p_instance, p_base);
}

// A base alone does not place an instance anywhere: it belongs to a world only once it has a
// scenario. The cull queries below also take a scenario to search in.
void VisualServerRaster::instance_set_scenario(RID p_instance, RID p_scenario) {
	ServerLock lock;
	_count_change();
	VSG::scene->instance_set_scenario(p_instance, p_scenario);
}

void VisualServerRaster::instance_set_layer_mask(RID p_instance, uint32_t p_mask) {
	ServerLock lock;
	_count_change();
	VSG::scene->instance_set_layer_mask(p_instance, p_mask);
}

void VisualServerRaster::instance_set_transform(RID p_instance, const Transform &p_transform) {
	ServerLock lock;
	_count_change();
	VSG::scene->instance_set_transform(p_instance, p_transform);
}

// The id attached here is what the instances_cull_* queries can hand back, since they return
// ObjectIDs and not instance RIDs.
void VisualServerRaster::instance_attach_object_instance_id(RID p_instance, uint64_t p_id) {
	ServerLock lock;
	_count_change();
	VSG::scene->instance_attach_object_instance_id(p_instance, p_id);
}

void VisualServerRaster::instance_set_blend_shape_weight(RID p_instance, int p_shape, float p_weight) {
	ServerLock lock;
	_count_change();
	VSG::scene->instance_set_blend_shape_weight(p_instance, p_shape, p_weight);
}

void VisualServerRaster::instance_set_surface_material(RID p_instance, int p_surface, RID p_material) {
	ServerLock lock;
	_count_change();
	VSG::scene->instance_set_surface_material(p_instance, p_surface, p_material);
}

void VisualServerRaster::instance_set_visible(RID p_instance, bool p_visible) {
	ServerLock lock;
	_count_change();
	VSG::scene->instance_set_visible(p_instance, p_visible);
}

// Three RIDs in a row: the instance to be lit, the lightmap's own instance, and the lightmap
// texture. The slice and the UV rectangle then select the part of that texture this instance uses.
void VisualServerRaster::instance_set_use_lightmap(RID p_instance, RID p_lightmap_instance, RID p_lightmap, int p_lightmap_slice, const Rect2 &p_lightmap_uv_rect) {
	ServerLock lock;
	_count_change();
	VSG::scene->instance_set_use_lightmap(p_instance, p_lightmap_instance, p_lightmap, p_lightmap_slice, p_lightmap_uv_rect);
}

void VisualServerRaster::instance_set_custom_aabb(RID p_instance, const AABB &p_aabb) {
	ServerLock lock;
	_count_change();
	VSG::scene->instance_set_custom_aabb(p_instance, p_aabb);
}

// Uses the same storage skeletons as canvas_item_attach_skeleton(). The 2D flag given to
// skeleton_allocate() should match the side it is attached to.
void VisualServerRaster::instance_attach_skeleton(RID p_instance, RID p_skeleton) {
	ServerLock lock;
	_count_change();
	VSG::scene->instance_attach_skeleton(p_instance, p_skeleton);
}

void VisualServerRaster::instance_set_exterior(RID p_instance, bool p_enabled) {
	ServerLock lock;
	_count_change();
	VSG::scene->instance_set_exterior(p_instance, p_enabled);
}

void VisualServerRaster::instance_set_extra_visibility_margin(RID p_instance, float p_margin) {
	ServerLock lock;
	_count_change();
	VSG::scene->instance_set_extra_visibility_margin(p_instance, p_margin);
}

// Gives ids and not object pointers, because an object may be gone by the time the caller looks at
// the result. Resolve each id through ObjectDB and check for null, as draw() does for its
// callbacks.
Vector<ObjectID> VisualServerRaster::instances_cull_aabb(const AABB &p_aabb, RID p_scenario) const {
	ServerLock lock;
	return VSG::scene->instances_cull_aabb(p_aabb, p_scenario);
}

// p_from and p_to are two points, not an origin and a direction. From (0, 0, 0) to (0, 0, -10)
// tests 10 units along the axis and nothing beyond.
Vector<ObjectID> VisualServerRaster::instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) const {
	ServerLock lock;
	return VSG::scene->instances_cull_ray(p_from, p_to, p_scenario);
}

// The volume is given by its bounding planes, so a camera frustum takes six of them.
Vector<ObjectID> VisualServerRaster::instances_cull_convex(const Vector<Plane> &p_convex, RID p_scenario) const {
	ServerLock lock;
	return VSG::scene->instances_cull_convex(p_convex, p_scenario);
}

void VisualServerRaster::instance_geometry_set_flag(RID p_instance, InstanceFlags p_flag, bool p_enabled) {
	ServerLock lock;
	_count_change();
	VSG::scene->instance_geometry_set_flag(p_instance, p_flag, p_enabled);
}

void VisualServerRaster::instance_geometry_set_cast_shadows_setting(RID p_instance, ShadowCastingSetting p_shadow_casting_setting) {
	ServerLock lock;
	_count_change();
	VSG::scene->instance_geometry_set_cast_shadows_setting(p_instance, p_shadow_casting_setting);
}

// Applies one material to the whole instance, whereas instance_set_surface_material() works on one
// surface at a time.
void VisualServerRaster::instance_geometry_set_material_override(RID p_instance, RID p_material) {
	ServerLock lock;
	_count_change();
	VSG::scene->instance_geometry_set_material_override(p_instance, p_material);
}

// The two limits come first and then the margin for each, so p_min pairs with p_min_margin and
// p_max with p_max_margin.
void VisualServerRaster::instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max, float p_min_margin, float p_max_margin) {
	ServerLock lock;
	_count_change();
	VSG::scene->instance_geometry_set_draw_range(p_instance, p_min, p_max, p_min_margin, p_max_margin);
}

void VisualServerRaster::instance_geometry_set_as_instance_lod(RID p_instance, RID p_other_instance) {
	ServerLock lock;
	_count_change();
	VSG::scene->instance_geometry_set_as_instance_lod(p_instance, p_other_instance);
}

RID VisualServerRaster::canvas_create() {
	ServerLock lock;
	return VSG::canvas->canvas_create();
}

void VisualServerRaster::canvas_set_item_mirroring(RID p_canvas, RID p_item, const Vector2 &p_mirroring) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_set_item_mirroring(p_canvas, p_item, p_mirroring);
}

void VisualServerRaster::canvas_set_modulate(RID p_canvas, const Color &p_color) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_set_modulate(p_canvas, p_color);
}

void VisualServerRaster::canvas_set_parent(RID p_canvas, RID p_parent, float p_scale) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_set_parent(p_canvas, p_parent, p_scale);
}

// Has no canvas argument: it switches parent scaling for the canvas server as a whole, unlike
// canvas_set_parent(), which concerns one canvas.
void VisualServerRaster::canvas_set_parent_scale_disabled(bool p_disable) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_set_parent_scale_disabled(p_disable);
}

RID VisualServerRaster::canvas_item_create() {
	ServerLock lock;
	return VSG::canvas->canvas_item_create();
}

// The parent may be a canvas or another canvas item. That is how an item tree is rooted in a
// canvas.
void VisualServerRaster::canvas_item_set_parent(RID p_item, RID p_parent) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_set_parent(p_item, p_parent);
}

void VisualServerRaster::canvas_item_set_visible(RID p_item, bool p_visible) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_set_visible(p_item, p_visible);
}

void VisualServerRaster::canvas_item_set_light_mask(RID p_item, int p_mask) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_set_light_mask(p_item, p_mask);
}

void VisualServerRaster::canvas_item_set_update_when_visible(RID p_item, bool p_update) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_set_update_when_visible(p_item, p_update);
}

void VisualServerRaster::canvas_item_set_transform(RID p_item, const Transform2D &p_transform) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_set_transform(p_item, p_transform);
}

void VisualServerRaster::canvas_item_set_clip(RID p_item, bool p_clip) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_set_clip(p_item, p_clip);
}

void VisualServerRaster::canvas_item_set_distance_field_mode(RID p_item, bool p_enabled) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_set_distance_field_mode(p_item, p_enabled);
}

void VisualServerRaster::canvas_item_set_custom_rect(RID p_item, bool p_use_custom_rect, const Rect2 &p_rect) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_set_custom_rect(p_item, p_use_custom_rect, p_rect);
}

// This colour also carries over to the item's children, while canvas_item_set_self_modulate()
// affects the item alone.
void VisualServerRaster::canvas_item_set_modulate(RID p_item, const Color &p_color) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_set_modulate(p_item, p_color);
}

void VisualServerRaster::canvas_item_set_self_modulate(RID p_item, const Color &p_color) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_set_self_modulate(p_item, p_color);
}

void VisualServerRaster::canvas_item_set_draw_behind_parent(RID p_item, bool p_enabled) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_set_draw_behind_parent(p_item, p_enabled);
}

// The canvas_item_add_* calls append drawing commands that the item keeps from frame to frame. To
// change what an item shows, call canvas_item_clear() first, or the new commands are drawn on top
// of the old ones.
void VisualServerRaster::canvas_item_add_line(RID p_item, const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width, bool p_antialiased) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_add_line(p_item, p_from, p_to, p_color, p_width, p_antialiased);
}

// The points form one connected line, whereas canvas_item_add_multiline() takes them in pairs.
// Four points give three joined segments here and two separate ones there.
void VisualServerRaster::canvas_item_add_polyline(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, float p_width, bool p_antialiased) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_add_polyline(p_item, p_points, p_colors, p_width, p_antialiased);
}

void VisualServerRaster::canvas_item_add_multiline(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, float p_width, bool p_antialiased) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_add_multiline(p_item, p_points, p_colors, p_width, p_antialiased);
}

void VisualServerRaster::canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_add_rect(p_item, p_rect, p_color);
}

void VisualServerRaster::canvas_item_add_circle(RID p_item, const Vector2 &p_pos, float p_radius, const Color &p_color) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_add_circle(p_item, p_pos, p_radius, p_color);
}

void VisualServerRaster::canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate, bool p_transpose, RID p_normal_map) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_add_texture_rect(p_item, p_rect, p_texture, p_tile, p_modulate, p_transpose, p_normal_map);
}

void VisualServerRaster::canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose, RID p_normal_map, bool p_clip_uv) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_add_texture_rect_region(p_item, p_rect, p_texture, p_src_rect, p_modulate, p_transpose, p_normal_map, p_clip_uv);
}

// The four margins are packed into two vectors: left and top in p_topleft, right and bottom in
// p_bottomright. With a 48x48 source and margins of 16 on all sides, the stretched or tiled centre
// is 16x16.
void VisualServerRaster::canvas_item_add_nine_patch(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, NinePatchAxisMode p_x_axis_mode, NinePatchAxisMode p_y_axis_mode, bool p_draw_center, const Color &p_modulate, RID p_normal_map) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_add_nine_patch(p_item, p_rect, p_source, p_texture, p_topleft, p_bottomright, p_x_axis_mode, p_y_axis_mode, p_draw_center, p_modulate, p_normal_map);
}

void VisualServerRaster::canvas_item_add_primitive(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, float p_width, RID p_normal_map) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_add_primitive(p_item, p_points, p_colors, p_uvs, p_texture, p_width, p_normal_map);
}

// Takes an outline without indices. canvas_item_add_triangle_array() is the form for geometry that
// is already cut into triangles.
void VisualServerRaster::canvas_item_add_polygon(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, RID p_normal_map, bool p_antialiased) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_add_polygon(p_item, p_points, p_colors, p_uvs, p_texture, p_normal_map, p_antialiased);
}

// Indices are read in groups of three. A quad with four points uses 0, 1, 2 and 0, 2, 3, so six
// indices share four vertices. Colours, UVs, bones and weights are separate arrays that belong to
// the points and not to the indices.
void VisualServerRaster::canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, const Vector<int> &p_bones, const Vector<float> &p_weights, RID p_texture, int p_count, RID p_normal_map, bool p_antialiased, bool p_antialiasing_use_indices) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_add_triangle_array(p_item, p_indices, p_points, p_colors, p_uvs, p_bones, p_weights, p_texture, p_count, p_normal_map, p_antialiased, p_antialiasing_use_indices);
}

// The mesh, like the multimesh and particles in the next two methods, stays a storage resource.
// The canvas item refers to it by RID, so freeing it while an item still draws it is the caller's
// concern.
void VisualServerRaster::canvas_item_add_mesh(RID p_item, RID p_mesh, const Transform2D &p_transform, const Color &p_modulate, RID p_texture, RID p_normal_map) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_add_mesh(p_item, p_mesh, p_transform, p_modulate, p_texture, p_normal_map);
}

void VisualServerRaster::canvas_item_add_multimesh(RID p_item, RID p_multimesh, RID p_texture, RID p_normal_map) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_add_multimesh(p_item, p_multimesh, p_texture, p_normal_map);
}

void VisualServerRaster::canvas_item_add_particles(RID p_item, RID p_particles, RID p_texture, RID p_normal_map) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_add_particles(p_item, p_particles, p_texture, p_normal_map);
}

// Appends a command to the item's list, so it affects the commands added after it.
// canvas_item_set_transform() instead moves the item itself. canvas_item_add_clip_ignore() is
// likewise a command and depends on its place in the list.
void VisualServerRaster::canvas_item_add_set_transform(RID p_item, const Transform2D &p_transform) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_add_set_transform(p_item, p_transform);
}

void VisualServerRaster::canvas_item_add_clip_ignore(RID p_item, bool p_ignore) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_add_clip_ignore(p_item, p_ignore);
}

void VisualServerRaster::canvas_item_set_sort_children_by_y(RID p_item, bool p_enabled) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_set_sort_children_by_y(p_item, p_enabled);
}

void VisualServerRaster::canvas_item_set_z_index(RID p_item, int p_z_index) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_set_z_index(p_item, p_z_index);
}

// Decides how the index from canvas_item_set_z_index() is read. An item with index 2 under a
// parent at 3 ends up at 5 when relative and at 2 when not.
void VisualServerRaster::canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enabled) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_set_z_as_relative_to_parent(p_item, p_enabled);
}

void VisualServerRaster::canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enabled, const Rect2 &p_rect) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_set_copy_to_backbuffer(p_item, p_enabled, p_rect);
}

void VisualServerRaster::canvas_item_attach_skeleton(RID p_item, RID p_skeleton) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_attach_skeleton(p_item, p_skeleton);
}

// Drops the recorded drawing commands. The item's RID stays valid, so new commands can be added
// straight away.
void VisualServerRaster::canvas_item_clear(RID p_item) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_clear(p_item);
}

void VisualServerRaster::canvas_item_set_draw_index(RID p_item, int p_index) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_set_draw_index(p_item, p_index);
}

void VisualServerRaster::canvas_item_set_material(RID p_item, RID p_material) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_set_material(p_item, p_material);
}

// Makes the item draw with its parent's material. The item's own material is set by
// canvas_item_set_material(), a separate call.
void VisualServerRaster::canvas_item_set_use_parent_material(RID p_item, bool p_enabled) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_item_set_use_parent_material(p_item, p_enabled);
}

// 2D lights are canvas resources and have nothing in common with the storage lights above: their
// RIDs are not interchangeable, and the light_* setters do not apply to them.
RID VisualServerRaster::canvas_light_create() {
	ServerLock lock;
	return VSG::canvas->canvas_light_create();
}

void VisualServerRaster::canvas_light_attach_to_canvas(RID p_light, RID p_canvas) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_attach_to_canvas(p_light, p_canvas);
}

void VisualServerRaster::canvas_light_set_enabled(RID p_light, bool p_enabled) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_set_enabled(p_light, p_enabled);
}

void VisualServerRaster::canvas_light_set_scale(RID p_light, float p_scale) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_set_scale(p_light, p_scale);
}

void VisualServerRaster::canvas_light_set_transform(RID p_light, const Transform2D &p_transform) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_set_transform(p_light, p_transform);
}

void VisualServerRaster::canvas_light_set_texture(RID p_light, RID p_texture) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_set_texture(p_light, p_texture);
}

void VisualServerRaster::canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_set_texture_offset(p_light, p_offset);
}

void VisualServerRaster::canvas_light_set_color(RID p_light, const Color &p_color) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_set_color(p_light, p_color);
}

void VisualServerRaster::canvas_light_set_height(RID p_light, float p_height) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_set_height(p_light, p_height);
}

void VisualServerRaster::canvas_light_set_energy(RID p_light, float p_energy) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_set_energy(p_light, p_energy);
}

// Both ends of the range are sent together, so a frame cannot see a new minimum with an old
// maximum. Nothing here checks that the minimum is the smaller one. The layer range below works
// the same way.
void VisualServerRaster::canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_set_z_range(p_light, p_min_z, p_max_z);
}

void VisualServerRaster::canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_set_layer_range(p_light, p_min_layer, p_max_layer);
}

// This mask picks the items that receive light. The next method has its own mask for shadows, so
// an item can be lit without casting a shadow, or the other way round.
void VisualServerRaster::canvas_light_set_item_cull_mask(RID p_light, int p_mask) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_set_item_cull_mask(p_light, p_mask);
}

void VisualServerRaster::canvas_light_set_item_shadow_cull_mask(RID p_light, int p_mask) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_set_item_shadow_cull_mask(p_light, p_mask);
}

void VisualServerRaster::canvas_light_set_mode(RID p_light, CanvasLightMode p_mode) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_set_mode(p_light, p_mode);
}

void VisualServerRaster::canvas_light_set_shadow_enabled(RID p_light, bool p_enabled) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_set_shadow_enabled(p_light, p_enabled);
}

void VisualServerRaster::canvas_light_set_shadow_buffer_size(RID p_light, int p_size) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_set_shadow_buffer_size(p_light, p_size);
}

void VisualServerRaster::canvas_light_set_shadow_gradient_length(RID p_light, float p_length) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_set_shadow_gradient_length(p_light, p_length);
}

void VisualServerRaster::canvas_light_set_shadow_filter(RID p_light, CanvasLightShadowFilter p_filter) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_set_shadow_filter(p_light, p_filter);
}

void VisualServerRaster::canvas_light_set_shadow_color(RID p_light, const Color &p_color) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_set_shadow_color(p_light, p_color);
}

void VisualServerRaster::canvas_light_set_shadow_smooth(RID p_light, float p_smooth) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_set_shadow_smooth(p_light, p_smooth);
}

// An occluder is a placement: it has a canvas, a transform, a light mask and an on/off state. Its
// outline is a separate resource from canvas_occluder_polygon_create(), joined by
// canvas_light_occluder_set_polygon(), so several occluders can share one shape.
RID VisualServerRaster::canvas_light_occluder_create() {
	ServerLock lock;
	return VSG::canvas->canvas_light_occluder_create();
}

void VisualServerRaster::canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_occluder_attach_to_canvas(p_occluder, p_canvas);
}

void VisualServerRaster::canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_occluder_set_enabled(p_occluder, p_enabled);
}

void VisualServerRaster::canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_occluder_set_polygon(p_occluder, p_polygon);
}

void VisualServerRaster::canvas_light_occluder_set_transform(RID p_occluder, const Transform2D &p_transform) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_occluder_set_transform(p_occluder, p_transform);
}

void VisualServerRaster::canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_light_occluder_set_light_mask(p_occluder, p_mask);
}

RID VisualServerRaster::canvas_occluder_polygon_create() {
	ServerLock lock;
	return VSG::canvas->canvas_occluder_polygon_create();
}

// p_closed adds the edge from the last point back to the first. Four points give four edges when
// closed and three when open. The next method reads the points in pairs instead, so the same four
// give two separate lines.
void VisualServerRaster::canvas_occluder_polygon_set_shape(RID p_occluder_polygon, const PoolVector2Array &p_shape, bool p_closed) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_occluder_polygon_set_shape(p_occluder_polygon, p_shape, p_closed);
}

void VisualServerRaster::canvas_occluder_polygon_set_shape_as_lines(RID p_occluder_polygon, const PoolVector2Array &p_shape) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_occluder_polygon_set_shape_as_lines(p_occluder_polygon, p_shape);
}

void VisualServerRaster::canvas_occluder_polygon_set_cull_mode(RID p_occluder_polygon, CanvasOccluderPolygonCullMode p_mode) {
	ServerLock lock;
	_count_change();
	VSG::canvas->canvas_occluder_polygon_set_cull_mode(p_occluder_polygon, p_mode);
}

// Index order is left, top, right, bottom. black_bars_set_images() fills black_image in the same
// order, so equal indices in the two arrays refer to the same side.
void VisualServerRaster::black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) {
	ServerLock lock;
	black_margin[0] = p_left;
	black_margin[1] = p_top;
	black_margin[2] = p_right;
	black_margin[3] = p_bottom;
}

void VisualServerRaster::black_bars_set_images(RID p_left, RID p_top, RID p_right, RID p_bottom) {
	ServerLock lock;
	black_image[0] = p_left;
	black_image[1] = p_top;
	black_image[2] = p_right;
	black_image[3] = p_bottom;
}

// A RID does not tell who made it, so the owners are asked in turn. Each free() reports whether
// the RID was its own, and the first that says yes ends the search. finish() calls this while
// already holding the lock, so ServerLock has to stay re-entrant on one thread.
void VisualServerRaster::free(RID p_rid) {
	ServerLock lock;
	if (VSG::storage->free(p_rid)) {
		return;
	}
	if (VSG::canvas->free(p_rid)) {
		return;
	}
	if (VSG::viewport->free(p_rid)) {
		return;
	}
	if (VSG::scene->free(p_rid)) {
		return;
	}
	// Last candidate, so its answer is not looked at. Environments end up here. A new owner of
	// RIDs has to be added to this chain, or its resources cannot be freed through the server.
	VSG::scene_render->free(p_rid);
}

// Queues a one-time call for the end of the next frame that draw() completes. Each entry is
// removed before it is called, so a caller who wants another has to ask again.
void VisualServerRaster::request_frame_drawn_callback(Object *p_where, const StringName &p_method, const Variant &p_userdata) {
	ServerLock lock;
	// Returns with an error when the object is null, before get_instance_id() would use the
	// pointer. The scoped lock is released on this path too.
	ERR_FAIL_NULL(p_where);
	FrameDrawnCallback fdc;
	// Keeps the id and not the pointer. The object may be deleted before the frame is done, and
	// draw() can then find that out and skip the entry.
	fdc.object = p_where->get_instance_id();
	fdc.method = p_method;
	fdc.param = p_userdata;
	frame_drawn_callbacks.push_back(fdc);
}

// One frame in fixed order: the pre-draw signal, the change counter reset, the rendering itself,
// the queued callbacks and the post-draw signal. The lock is held throughout, apart from the
// moments when outside code runs, and other threads can get in during those.
void VisualServerRaster::draw(bool p_swap_buffers, double p_frame_step) {
	// The signals and callbacks run game code: they run without the server lock.
	ServerLock lock;
	{
		// The inner block ends right after the signal, so the lock is held again before the
		// counter and the back end are touched. Without the block, the release would last for the
		// rest of the method.
		ServerLock::Released unlocked;
		emit_signal("frame_pre_draw");
	}

	// Reset after the pre-draw signal and before rendering. Changes made by pre-draw handlers are
	// part of this frame and are cleared with the rest, while those made by the callbacks and
	// post-draw handlers come after the reset and still count when has_changed() is next asked.
	VSG::changes = 0;

	VSG::rasterizer->begin_frame(p_frame_step);
	// Instance changes are only noted when they are set and get applied here. This has to come
	// before the viewports are drawn, or they would show the previous state of those instances.
	VSG::scene->update_pending_instances();
	VSG::viewport->draw_viewports();
	VSG::scene->render_pending_probes();
	VSG::rasterizer->get_canvas()->draw_black_bars(Rect2());
	// Closes what begin_frame() opened; p_swap_buffers tells the back end whether to present the
	// result. The callbacks wait until after this line, so they see a finished frame.
	VSG::rasterizer->end_frame(p_swap_buffers);

	// Callbacks queued by a callback run in this same frame.
	while (frame_drawn_callbacks.front()) {
		// A copy and not a reference: pop_front() destroys the list node on the next line, and the
		// fields are still needed for the call and for the error text.
		const FrameDrawnCallback fdc = frame_drawn_callbacks.front()->get();
		// Removed before the call and not after it. The callback runs unlocked and may append to
		// this list, as may other threads, so the loop keeps no position in it and simply takes
		// the front again each time.
		frame_drawn_callbacks.pop_front();
		// Gives null if the object has been deleted since the request. The entry is then dropped
		// without an error, as it is already off the list.
		Object *obj = ObjectDB::get_instance(fdc.object);
		if (obj) {
			// The callback always receives exactly one argument, the user data. The pointer leads
			// into the local copy, which lives until the end of this pass and so outlasts the
			// call.
			const Variant *args[1] = { &fdc.param };
			Variant::CallError ce;
			// Gives up the lock for the duration of the call, so the callback can wait for another
			// thread that needs the server without a deadlock.
			ServerLock::call_unlocked(obj, fdc.method, args, 1, ce);
			// The callback may have freed its object.
			obj = ObjectDB::get_instance(fdc.object);
			// A failed call is reported only while the object still exists, because the
			// description is built from it. A missing method or a wrong argument count shows up
			// here, and the loop then carries on with the next entry.
			if (obj && ce.error != Variant::CallError::CALL_OK) {
				const String err = Variant::describe_call_error(obj, fdc.method, args, 1, ce);
				// utf8() returns a temporary, and get_data() points into it. The temporary lives
				// until the end of this full statement, so the pointer is good during the call but
				// must not be stored in a variable first.
				report_error("draw", "servers/visual/visual_server_raster", __LINE__, ("Error calling frame drawn function: " + err).utf8().get_data());
			}
		}
	}

	// Declared after the method's own lock and therefore destroyed before it: the lock is taken
	// back first and then released for good. The lock has to be the older of the two for this to
	// work out.
	ServerLock::Released unlocked;
	emit_signal("frame_post_draw");
}

// Does no work of its own; taking the lock is the point. It returns once the thread that holds the
// lock lets go. As draw() gives the lock up around signals and callbacks, returning from here does
// not prove that a running draw() has ended.
void VisualServerRaster::sync() {
	ServerLock lock;
}

// Tells whether changes were counted since the last reset, which happens in the constructor and in
// each draw(). It only reads the counter, so asking twice gives the same answer if nothing else
// happens in between.
bool VisualServerRaster::has_changed() const {
	ServerLock lock;
	return VSG::changes > 0;
}

// The constructor only creates the rasterizer, and this starts it. It has to run after
// construction and before the first draw().
void VisualServerRaster::init() {
	ServerLock lock;
	VSG::rasterizer->initialize();
}

// Counterpart to init(). The destructor deletes the rasterizer but does not finalize it, so this
// has to be called first.
void VisualServerRaster::finish() {
	ServerLock lock;
	if (test_cube.is_valid()) {
		// Has to come before finalize(), while the storage that owns the mesh is still working.
		// free() takes the lock a second time on this thread.
		free(test_cube);
		// Clears the handle so that a second finish() does not free the same RID again.
		test_cube = RID();
	}
	VSG::rasterizer->finalize();
}

uint64_t VisualServerRaster::get_render_info(RenderInfo p_info) {
	ServerLock lock;
	return VSG::storage->get_render_info(p_info);
}

String VisualServerRaster::get_video_adapter_name() const {
	ServerLock lock;
	return VSG::storage->get_video_adapter_name();
}

String VisualServerRaster::get_video_adapter_vendor() const {
	ServerLock lock;
	return VSG::storage->get_video_adapter_vendor();
}

// Builds the cube on first use and hands out the same RID afterwards. The server keeps ownership
// and frees it in finish(), so callers must not free it: the stored handle would still look valid
// and be returned to the next caller.
RID VisualServerRaster::get_test_cube() {
	ServerLock lock;
	if (!test_cube.is_valid()) {
		test_cube = _make_test_cube();
	}
	return test_cube;
}

// Goes straight to the rasterizer, since it needs no scene, viewport or canvas.
void VisualServerRaster::set_boot_image(const Ref<Image> &p_image, const Color &p_color, bool p_scale, bool p_use_filter) {
	ServerLock lock;
	_count_change();
	VSG::rasterizer->set_boot_image(p_image, p_color, p_scale, p_use_filter);
}

// Writes the viewport server's field directly, and one colour serves all viewports. There is no
// _count_change() here, nor in set_shader_time_scale() and set_debug_generate_wireframes().
void VisualServerRaster::set_default_clear_color(const Color &p_color) {
	ServerLock lock;
	VSG::viewport->clear_color = p_color;
}

void VisualServerRaster::set_shader_time_scale(float p_scale) {
	ServerLock lock;
	VSG::rasterizer->set_shader_time_scale(p_scale);
}

// Answers false for every feature. The cast to void only keeps the compiler from warning about the
// unused parameter.
bool VisualServerRaster::has_feature(Features p_feature) const {
	ServerLock lock;
	(void)p_feature;
	return false;
}

bool VisualServerRaster::has_os_feature(const String &p_feature) const {
	ServerLock lock;
	return VSG::storage->has_os_feature(p_feature);
}

void VisualServerRaster::set_debug_generate_wireframes(bool p_generate) {
	ServerLock lock;
	VSG::storage->set_debug_generate_wireframes(p_generate);
}

// Vsync is a matter for the window system, so this goes to OS and not to the back end. If no OS
// singleton exists, the call does nothing. The switch is made with the server lock held, so it
// cannot fall in the middle of a frame's rendering.
void VisualServerRaster::call_set_use_vsync(bool p_enable) {
	ServerLock lock;
	if (OS::get_singleton()) {
		OS::get_singleton()->apply_vsync(p_enable);
	}
}

bool VisualServerRaster::is_reduced_backend() const {
	ServerLock lock;
	return VSG::rasterizer->is_reduced_backend();
}

// Fills the shared VSG pointers that the other methods use without null checks, so no server call
// is possible before this has run. It takes no lock itself.
VisualServerRaster::VisualServerRaster() {
	VSG::changes = 0;
	// These three are built before VSG::rasterizer and VSG::storage are set below. Their
	// constructors must therefore not reach for either.
	VSG::canvas = new_object<VisualServerCanvas>();
	VSG::viewport = new_object<VisualServerViewport>();
	VSG::scene = new_object<VisualServerScene>();
	VSG::rasterizer = Rasterizer::create();
	// Stops the program when no back end was registered. The lines below use the pointer at once,
	// so there is no way to carry on without it.
	CRASH_COND_MSG(!VSG::rasterizer, "No rendering back end was set.");
	// Storage, canvas and scene renderers are borrowed from the rasterizer. They are never passed
	// to free_object() here and become invalid together with it.
	VSG::storage = VSG::rasterizer->get_storage();
	VSG::canvas_render = VSG::rasterizer->get_canvas();
	VSG::scene_render = VSG::rasterizer->get_scene();
	// Set last here and cleared first in the destructor, so within this class it is true only
	// while all the VSG pointers are in place.
	backend_ready = true;
}

VisualServerRaster::~VisualServerRaster() {
	backend_ready = false;
	// Viewports first: freeing one detaches it from the canvases it shows.
	VSG::viewport->free_all();
	// Empties the canvas server after the viewports have let go of their canvases, and while both
	// objects still exist. Only then are the two deleted.
	VSG::canvas->free_all();
	free_object(VSG::canvas);
	VSG::canvas = nullptr;
	free_object(VSG::viewport);
	VSG::viewport = nullptr;
	// The scene releases what it still holds through the rasterizer: it goes first.
	free_object(VSG::scene);
	VSG::scene = nullptr;
	free_object(VSG::rasterizer);
	VSG::rasterizer = nullptr;
	// These three pointed into the rasterizer that was just deleted. They are cleared and not
	// freed, so that nothing is left pointing at dead objects.
	VSG::storage = nullptr;
	VSG::canvas_render = nullptr;
	VSG::scene_render = nullptr;
	// Requests that are still waiting are dropped without being called, since no further frame
	// will come to run them.
	frame_drawn_callbacks.clear();
}
