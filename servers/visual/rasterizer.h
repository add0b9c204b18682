/*
 * Abstract classes that a renderer fills in, with hardly any code of their own. The registered
 * factory makes a Rasterizer, which hands out its storage, canvas and scene parts; resources pass
 * between them as RID handles. Pure virtual members must be supplied by a back end, while those
 * with a body are optional and answer with a neutral value. Scene instances derive from
 * InstanceBase and are entered in the storage as dependents or users, which is how a change in a
 * resource finds its way back to them. The factory has to be set before create is called.
 */
#ifndef ZARVO_RASTERIZER_H
#define ZARVO_RASTERIZER_H

// The rendering back end the visual server is written against: a storage for resources,
// a canvas renderer, a scene renderer and the frame hooks. The storage operations named
// as the visual server's take the same arguments; the others serve the viewport, canvas
// and scene servers.

#include "servers/visual/rasterizer_canvas.h"
#include "servers/visual_server.h"

// Adds a second layer of handles over the storage: a light or reflection probe made there gets an
// instance handle here for its place in a scene. The two are both plain RIDs, so the compiler does
// not notice when one is passed for the other.
class RasterizerScene {
public:
	// The renderer-facing base of a scene instance; the storage tells the instances that
	// depend on a base when the base changes or goes away.
	struct InstanceBase : public RID_Data {
		// A storage that keeps the empty base_add_dependent records no instance and so has none to
		// call here.
		virtual void base_removed() = 0;
		// The flags are independent: (true, false) reports a new box only, (false, true) new
		// materials only, and both may be set in one call.
		virtual void base_changed(bool p_aabb, bool p_materials) = 0;
	};

	// Reflection atlases and their probe slots; a renderer without them keeps nothing.
	virtual RID reflection_atlas_create() { return RID(); }
	// The void casts mark the arguments as used, which keeps an empty default free of
	// unused-parameter warnings. The same form is used in the other defaults below.
	virtual void reflection_atlas_set_size(RID p_atlas, int p_size) {
		(void)p_atlas;
		(void)p_size;
	}
	// Ignores the handle, so a caller can run the same setup on the empty RID that the default
	// reflection_atlas_create returns.
	virtual void reflection_atlas_set_subdivision(RID p_atlas, int p_subdiv) {
		(void)p_atlas;
		(void)p_subdiv;
	}
	// Gets the probe instance and no atlas, so an overriding renderer has to find the slot from
	// the instance alone.
	virtual void release_reflection_probe_atlas_slot(RID p_probe_instance) { (void)p_probe_instance; }

	// Of the values written through the environment setters, this interface reads back just the
	// background mode and the canvas layer limit. The rest stay within the renderer.
	virtual RID environment_create() = 0;
	virtual void environment_set_background(RID p_env, VS::EnvironmentBG p_bg) = 0;
	// Two owners meet here: p_env comes from this class, p_sky from the storage's sky_create.
	virtual void environment_set_sky(RID p_env, RID p_sky) = 0;
	virtual void environment_set_sky_custom_fov(RID p_env, float p_fov) = 0;
	// A Basis has no origin, so this can turn the sky but not move it.
	virtual void environment_set_sky_orientation(RID p_env, const Basis &p_orientation) = 0;
	virtual void environment_set_bg_color(RID p_env, const Color &p_color) = 0;
	virtual void environment_set_bg_energy(RID p_env, float p_energy) = 0;
	virtual void environment_set_canvas_max_layer(RID p_env, int p_max_layer) = 0;
	virtual void environment_set_ambient_light(RID p_env, const Color &p_color, float p_energy, float p_sky_contribution) = 0;
	virtual void environment_set_camera_feed_id(RID p_env, int p_camera_feed_id) = 0;
	// Near and far blur have separate calls with the same arguments, so either can be on without
	// the other.
	virtual void environment_set_dof_blur_near(RID p_env, bool p_enable, float p_distance, float p_transition, float p_amount, VS::EnvironmentDOFBlurQuality p_quality) = 0;
	virtual void environment_set_dof_blur_far(RID p_env, bool p_enable, float p_distance, float p_transition, float p_amount, VS::EnvironmentDOFBlurQuality p_quality) = 0;
	// All glow settings travel together, so changing one means sending the others again.
	// p_level_flags packs switches into bits: the value 5 has bits 0 and 2 set.
	virtual void environment_set_glow(RID p_env, bool p_enable, int p_level_flags, float p_intensity, float p_strength, float p_bloom_threshold, VS::EnvironmentGlowBlendMode p_blend_mode, float p_hdr_bleed_threshold, float p_hdr_bleed_scale, float p_hdr_luminance_cap, bool p_bicubic_upscale) = 0;
	// The luminance limits, speed and grey value are passed even when p_auto_exposure is false, so
	// the caller needs values for them in either case.
	virtual void environment_set_tonemap(RID p_env, VS::EnvironmentToneMapper p_tone_mapper, float p_exposure, float p_white, bool p_auto_exposure, float p_min_luminance, float p_max_luminance, float p_auto_exposure_speed, float p_auto_exposure_grey) = 0;
	virtual void environment_set_adjustment(RID p_env, bool p_enable, float p_brightness, float p_contrast, float p_saturation, RID p_color_correction) = 0;
	virtual void environment_set_ssr(RID p_env, bool p_enable, int p_max_steps, float p_fade_in, float p_fade_out, float p_depth_tolerance, bool p_roughness) = 0;
	// Seven floats stand in a row, with p_radius2 and p_intensity2 as a second pair after the
	// first. The compiler accepts them in any order, so an override and its callers must be
	// changed together and position by position.
	virtual void environment_set_ssao(RID p_env, bool p_enable, float p_radius, float p_intensity, float p_radius2, float p_intensity2, float p_bias, float p_light_affect, float p_ao_channel_affect, const Color &p_color, VS::EnvironmentSSAOQuality p_quality, VS::EnvironmentSSAOBlur p_blur, float p_edge_sharpness) = 0;
	// Holds the switch and colors of fog as a whole; the depth and height parts below have
	// switches of their own.
	virtual void environment_set_fog(RID p_env, bool p_enable, const Color &p_color, const Color &p_sun_color, float p_sun_amount) = 0;
	virtual void environment_set_fog_depth(RID p_env, bool p_enable, float p_depth_begin, float p_depth_end, float p_depth_curve, bool p_transmit, float p_transmit_curve) = 0;
	virtual void environment_set_fog_height(RID p_env, bool p_enable, float p_min_height, float p_max_height, float p_height_curve) = 0;

	virtual RID shadow_atlas_create() = 0;
	virtual void shadow_atlas_set_size(RID p_atlas, int p_size) = 0;
	// Each call sets one quadrant, so parts of the same atlas can be split differently.
	virtual void shadow_atlas_set_quadrant_subdivision(RID p_atlas, int p_quadrant, int p_subdivision) = 0;

	// An RID does not show in its type what it refers to, so this is how a caller tells an
	// environment from another handle before using it as one.
	virtual bool is_environment(RID p_env) = 0;
	virtual VS::EnvironmentBG environment_get_background(RID p_env) = 0;
	virtual int environment_get_canvas_max_layer(RID p_env) = 0;

	// Color and parameters belong to the light, the transform to the instance. Several instances
	// can therefore share one light and stand in different places.
	virtual RID light_instance_create(RID p_light) = 0;
	virtual void light_instance_set_transform(RID p_light_instance, const Transform &p_transform) = 0;
	virtual void light_instance_mark_visible(RID p_light_instance) = 0;

	virtual RID reflection_probe_instance_create(RID p_probe) = 0;
	virtual void reflection_probe_instance_set_transform(RID p_instance, const Transform &p_transform) = 0;
	virtual bool reflection_probe_instance_needs_redraw(RID p_instance) = 0;
	// The atlas is given here because reflection_probe_instance_create receives only the probe.
	// With the default reflection_atlas_create the handle passed can be an empty RID.
	virtual bool reflection_probe_instance_begin_render(RID p_instance, RID p_reflection_atlas) = 0;
	virtual bool reflection_probe_instance_postprocess_step(RID p_instance) = 0;

	// Takes no base, unlike the light and reflection probe instances; the base arrives later
	// through gi_probe_instance_set_data.
	virtual RID gi_probe_instance_create() = 0;

	// The 3D render path. A renderer that draws nothing places no shadow, has no probe
	// reflection ready and takes the views without drawing them.
	virtual void gi_probe_instance_set_data(RID p_probe_instance, RID p_base, RID p_light_texture) {
		(void)p_probe_instance;
		(void)p_base;
		(void)p_light_texture;
	}
	virtual void gi_probe_instance_set_cell_transform(RID p_probe_instance, const Transform &p_xform) {
		(void)p_probe_instance;
		(void)p_xform;
	}
	// A Vector3 holds three lengths and no position, unlike the AABB that the storage's
	// gi_probe_set_bounds takes.
	virtual void gi_probe_instance_set_bounds(RID p_probe_instance, const Vector3 &p_bounds) {
		(void)p_probe_instance;
		(void)p_bounds;
	}
	virtual bool reflection_probe_instance_is_ready(RID p_instance) {
		(void)p_instance;
		// A caller that asks first then leaves the probe out instead of showing a reflection that
		// was not rendered.
		return false;
	}
	// The count comes without any light handle, so it describes the directional shadows together
	// and has to be known before the share of a single light can be worked out.
	virtual void directional_shadow_set_count(int p_count) { (void)p_count; }
	virtual int directional_shadow_get_size(RID p_light_instance) {
		(void)p_light_instance;
		// Zero means there is no shadow area for the light. Code that derives a texel size from
		// the result must check for it before dividing.
		return 0;
	}
	virtual bool shadow_atlas_place_light(RID p_atlas, RID p_light_instance, float p_coverage, uint64_t p_light_version) {
		(void)p_atlas;
		(void)p_light_instance;
		(void)p_coverage;
		(void)p_light_version;
		// False gives the caller no shadow to draw for this light, in line with the zero size
		// answered for directional lights.
		return false;
	}
	// Agrees with light_omni_get_shadow_mode in the storage, whose default is the dual paraboloid
	// mode and not one that needs cubes.
	virtual bool shadow_cubes_supported() { return false; }
	// render_shadow_pass receives neither projection nor transform, so the view has to be stored
	// here first under the same light instance and p_pass. A light drawn in two passes needs two
	// calls here, one for each.
	virtual void light_instance_set_shadow_view(RID p_light_instance, const CameraMatrix &p_projection, const Transform &p_transform,
			float p_far, float p_split, int p_pass, float p_bias_scale) {
		(void)p_light_instance;
		(void)p_projection;
		(void)p_transform;
		(void)p_far;
		(void)p_split;
		(void)p_pass;
		(void)p_bias_scale;
	}
	// p_cull_result points to p_cull_count instance pointers. The array is the caller's, so a
	// renderer that needs the list after the call has to copy it.
	virtual void render_shadow_pass(RID p_light_instance, RID p_shadow_atlas, int p_pass, InstanceBase **p_cull_result, int p_cull_count) {
		(void)p_light_instance;
		(void)p_shadow_atlas;
		(void)p_pass;
		(void)p_cull_result;
		(void)p_cull_count;
	}
	// The three arrays come as pointer and length pairs: p_cull_result with p_cull_count,
	// p_light_instances with p_light_count, p_probes with p_probe_count. A length larger than its
	// array would make the renderer read past the end. Shadows arrive only as an atlas handle, so
	// the passes that fill the atlas have to be drawn before the view that reads it.
	virtual void render_view(const Transform &p_cam_transform, const CameraMatrix &p_projection, int p_eye, bool p_orthogonal,
			InstanceBase **p_cull_result, int p_cull_count, RID *p_light_instances, int p_light_count, RID *p_probes,
			int p_probe_count, RID p_environment, RID p_shadow_atlas, RID p_reflection_atlas, RID p_reflection_probe, int p_pass) {
		(void)p_cam_transform;
		(void)p_projection;
		(void)p_eye;
		(void)p_orthogonal;
		(void)p_cull_result;
		(void)p_cull_count;
		(void)p_light_instances;
		(void)p_light_count;
		(void)p_probes;
		(void)p_probe_count;
		(void)p_environment;
		(void)p_shadow_atlas;
		(void)p_reflection_atlas;
		(void)p_reflection_probe;
		(void)p_pass;
	}

	// 64 bits wide, so a number raised by one for each pass does not wrap in practice: at a
	// million passes a second, 32 bits would last about 71 minutes and 64 bits over 500,000 years.
	virtual void set_scene_pass(uint64_t p_pass) = 0;
	virtual void set_debug_draw_mode(VS::ViewportDebugDraw p_debug_draw) = 0;

	// True when the handle was one of this renderer's objects and is now freed.
	virtual bool free(RID p_rid) = 0;

	// Virtual, so deleting a renderer through this base runs the back end's own destructor.
	virtual ~RasterizerScene() {}
};

// Resources are reached by handle: a create call returns an RID, the setters and getters take it
// as their first argument, and free ends it. Most of the interface is pure virtual, so a new
// operation added that way has to be written in each back end before it builds again.
class RasterizerStorage {
public:
	// One cell of a lightmap capture's octree.
	struct LightmapCaptureOctree {
		enum {
			// With all 32 bits set it lies far above any real cell index and leaves 0 usable as
			// one. The value does not fit a signed int, so it compares with the uint32_t children
			// without a sign change.
			CHILD_EMPTY = 0xFFFFFFFF
		};
		// Six sets of three 16-bit values take 36 bytes. With 4 for alpha and 32 for children a
		// cell comes to 72 bytes without padding, so a changed type or order alters what a byte
		// copy of a cell means.
		uint16_t light[6][3];
		float alpha;
		// Indices rather than pointers, so the cells can be copied or stored as one block and
		// still refer to each other. An unused entry holds CHILD_EMPTY.
		uint32_t children[8];
	};

	// These are consecutive numbers and not bit masks. RENDER_TARGET_TRANSPARENT is 1 and
	// RENDER_TARGET_NO_3D_EFFECTS is 2; joining them with | gives 3, which is RENDER_TARGET_NO_3D.
	// Set them one at a time through render_target_set_flag.
	enum RenderTargetFlags {
		RENDER_TARGET_VFLIP,
		RENDER_TARGET_TRANSPARENT,
		RENDER_TARGET_NO_3D_EFFECTS,
		RENDER_TARGET_NO_3D,
		RENDER_TARGET_NO_SAMPLING,
		RENDER_TARGET_HDR,
		RENDER_TARGET_KEEP_3D_LINEAR,
		RENDER_TARGET_DIRECT_TO_SCREEN,
		RENDER_TARGET_USE_32_BPC_DEPTH,
		// Equals the number of flags above it, 9, so it can size an array indexed by flag. A new
		// flag has to go before it.
		RENDER_TARGET_FLAG_MAX
	};

	// The storage the canvas drawing asks for boxes and bones, set by the constructor.
	static RasterizerStorage *storage_singleton;

	// Dependents and users of bases, materials and skeletons: a storage that never changes
	// or removes a base behind the scene's back keeps no lists.
	virtual void process_dirty_resources() {}
	// The instance is passed as a raw pointer. A storage that records it must have it taken off
	// through base_remove_dependent before the instance is destroyed, or a later change would call
	// a dead object.
	virtual void base_add_dependent(RID p_base, RasterizerScene::InstanceBase *p_instance) {
		(void)p_base;
		(void)p_instance;
	}
	virtual void base_remove_dependent(RID p_base, RasterizerScene::InstanceBase *p_instance) {
		(void)p_base;
		(void)p_instance;
	}
	// Kept apart from the base's dependents, so an instance can be tied to a material that its
	// base does not use.
	virtual void material_add_instance_user(RID p_material, RasterizerScene::InstanceBase *p_instance) {
		(void)p_material;
		(void)p_instance;
	}
	virtual void material_remove_instance_user(RID p_material, RasterizerScene::InstanceBase *p_instance) {
		(void)p_material;
		(void)p_instance;
	}
	// Bones can change the box of a mesh (mesh_get_aabb takes the skeleton for this), so an
	// instance has a reason to follow its skeleton as well as its base.
	virtual void skeleton_add_instance_user(RID p_skeleton, RasterizerScene::InstanceBase *p_instance) {
		(void)p_skeleton;
		(void)p_instance;
	}
	virtual void skeleton_remove_instance_user(RID p_skeleton, RasterizerScene::InstanceBase *p_instance) {
		(void)p_skeleton;
		(void)p_instance;
	}
	virtual bool material_is_self_animated(RID p_material) {
		(void)p_material;
		// Says that a still scene needs no redraw on the material's account.
		return false;
	}

	// Returns a handle without size or format. texture_allocate gives it both, and only then is
	// there room for texture_set_data to fill.
	virtual RID texture_create() = 0;
	virtual void texture_allocate(RID p_texture, int p_width, int p_height, int p_depth, Image::Format p_format, VS::TextureType p_type, uint32_t p_flags) = 0;
	virtual void texture_set_data(RID p_texture, const Ref<Image> &p_image, int p_layer) = 0;
	// There is one width and height for source and destination, so the region is copied without
	// scaling. A 64 by 64 source placed at (128, 0) covers columns 128 to 191 and rows 0 to 63 of
	// the chosen mip level.
	virtual void texture_set_data_partial(RID p_texture, const Ref<Image> &p_image, int p_src_x, int p_src_y, int p_src_w, int p_src_h, int p_dst_x, int p_dst_y, int p_dst_mip, int p_layer) = 0;
	virtual Ref<Image> texture_get_data(RID p_texture, int p_layer) const = 0;
	virtual void texture_set_flags(RID p_texture, uint32_t p_flags) = 0;
	virtual uint32_t texture_get_flags(RID p_texture) const = 0;
	virtual Image::Format texture_get_format(RID p_texture) const = 0;
	virtual VS::TextureType texture_get_type(RID p_texture) const = 0;
	// A plain integer and not an RID, so it does not serve as the handle for the other texture
	// calls.
	virtual uint32_t texture_get_texid(RID p_texture) const = 0;
	virtual uint32_t texture_get_width(RID p_texture) const = 0;
	virtual uint32_t texture_get_height(RID p_texture) const = 0;
	virtual uint32_t texture_get_depth(RID p_texture) const = 0;
	virtual void texture_set_size_override(RID p_texture, int p_width, int p_height, int p_depth) = 0;
	virtual void texture_bind(RID p_texture, uint32_t p_unit) = 0;
	virtual void texture_set_path(RID p_texture, const String &p_path) = 0;
	virtual String texture_get_path(RID p_texture) const = 0;
	// Names no texture, so it is a switch for the whole storage. It acts when data is set and must
	// be on before the images it is meant for arrive; halving both sides turns 1024 by 512 into
	// 512 by 256.
	virtual void texture_set_shrink_all_x2_on_set_data(bool p_enable) = 0;
	virtual void texture_debug_usage(List<VS::TextureInfo> *r_info) = 0;
	virtual void textures_keep_original(bool p_enable) = 0;
	// The first handle is the one that changes; the second is the texture it stands for.
	virtual void texture_set_proxy(RID p_proxy, RID p_base) = 0;
	virtual void texture_set_animated(RID p_texture, bool p_enable) = 0;
	virtual RID sky_create() = 0;
	virtual void sky_set_texture(RID p_sky, RID p_cube_map, int p_radiance_size) = 0;
	virtual RID shader_create() = 0;
	virtual void shader_set_code(RID p_shader, const String &p_code) = 0;
	virtual String shader_get_code(RID p_shader) const = 0;
	// The result is written through the pointer, so the caller makes the list and keeps it.
	virtual void shader_get_param_list(RID p_shader, List<PropertyInfo> *r_params) const = 0;
	// Stored with the shader, and therefore shared by the materials that use it.
	virtual void shader_set_default_texture_param(RID p_shader, const StringName &p_name, RID p_texture) = 0;
	virtual RID shader_get_default_texture_param(RID p_shader, const StringName &p_name) const = 0;
	virtual void shader_add_custom_define(RID p_shader, const String &p_define) = 0;
	virtual void shader_get_custom_defines(RID p_shader, List<String> *r_defines) const = 0;
	// Adding a define returns no handle, so the text itself identifies the one to remove.
	virtual void shader_remove_custom_define(RID p_shader, const String &p_define) = 0;
	virtual RID material_create() = 0;
	virtual void material_set_shader(RID p_material, RID p_shader) = 0;
	virtual RID material_get_shader(RID p_material) const = 0;
	virtual void material_set_param(RID p_material, const StringName &p_parameter, const Variant &p_value) = 0;
	virtual Variant material_get_param(RID p_material, const StringName &p_parameter) const = 0;
	// Separate from material_get_param, so a caller can compare the value in force with the one
	// the material would have without its own setting.
	virtual Variant material_get_param_default(RID p_material, const StringName &p_parameter) const = 0;
	virtual void material_set_render_priority(RID p_material, int p_priority) = 0;
	virtual void material_set_line_width(RID p_material, float p_width) = 0;
	// Links materials into a chain. The links must not lead back to an earlier material, or a walk
	// along the chain would not end.
	virtual void material_set_next_pass(RID p_material, RID p_next_material) = 0;
	virtual RID mesh_create() = 0;
	// The vertex and index data are packed bytes that p_format explains. The arrays know their own
	// byte size, so the lengths count elements: 100 vertices of 32 bytes are 3200 bytes with
	// p_array_len 100. p_blend_shapes has one byte array for each shape.
	virtual void mesh_add_surface(RID p_mesh, uint32_t p_format, VS::PrimitiveType p_primitive, const PoolByteArray &p_array, int p_array_len, const PoolByteArray &p_index_array, int p_index_array_len, const AABB &p_aabb, const Vector<PoolVector<uint8_t>> &p_blend_shapes, const Vector<AABB> &p_bone_aabbs) = 0;
	// The count belongs to the mesh while the shape data comes with each surface, so the two have
	// to agree.
	virtual void mesh_set_blend_shape_count(RID p_mesh, int p_amount) = 0;
	virtual int mesh_get_blend_shape_count(RID p_mesh) const = 0;
	virtual void mesh_set_blend_shape_mode(RID p_mesh, VS::BlendShapeMode p_mode) = 0;
	virtual VS::BlendShapeMode mesh_get_blend_shape_mode(RID p_mesh) const = 0;
	// Overwrites part of the existing array and cannot make it longer. The offset plus the size of
	// p_data must stay within it: 32 bytes at offset 64 fill bytes 64 to 95.
	virtual void mesh_surface_update_region(RID p_mesh, int p_surface, int p_offset, const PoolByteArray &p_data) = 0;
	virtual void mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material) = 0;
	virtual RID mesh_surface_get_material(RID p_mesh, int p_surface) const = 0;
	virtual int mesh_surface_get_array_len(RID p_mesh, int p_surface) const = 0;
	virtual int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) const = 0;
	virtual PoolByteArray mesh_surface_get_array(RID p_mesh, int p_surface) const = 0;
	virtual PoolByteArray mesh_surface_get_index_array(RID p_mesh, int p_surface) const = 0;
	virtual uint32_t mesh_surface_get_format(RID p_mesh, int p_surface) const = 0;
	virtual VS::PrimitiveType mesh_surface_get_primitive_type(RID p_mesh, int p_surface) const = 0;
	virtual AABB mesh_surface_get_aabb(RID p_mesh, int p_surface) const = 0;
	virtual Vector<PoolVector<uint8_t>> mesh_surface_get_blend_shapes(RID p_mesh, int p_surface) const = 0;
	virtual Vector<AABB> mesh_surface_get_skeleton_aabb(RID p_mesh, int p_surface) const = 0;
	// Surfaces are addressed by index below mesh_get_surface_count, so a removal can renumber
	// those after it. A loop that removes several should run from the last to the first.
	virtual void mesh_remove_surface(RID p_mesh, int p_index) = 0;
	virtual int mesh_get_surface_count(RID p_mesh) const = 0;
	virtual void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) = 0;
	virtual AABB mesh_get_custom_aabb(RID p_mesh) const = 0;
	virtual void mesh_clear(RID p_mesh) = 0;
	virtual RID multimesh_create() = 0;
	// Fixes the instance count and the three formats in one step, so it comes before the
	// per-instance setters. Valid indices then run from 0 to p_instances - 1.
	virtual void multimesh_allocate(RID p_multimesh, int p_instances, VS::MultimeshTransformFormat p_transform_format, VS::MultimeshColorFormat p_color_format, VS::MultimeshCustomDataFormat p_custom_data_format) = 0;
	virtual int multimesh_get_instance_count(RID p_multimesh) const = 0;
	virtual void multimesh_set_mesh(RID p_multimesh, RID p_mesh) = 0;
	virtual void multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) = 0;
	// The 2D and 3D setters go with the transform format chosen in multimesh_allocate.
	virtual void multimesh_instance_set_transform_2d(RID p_multimesh, int p_index, const Transform2D &p_transform) = 0;
	virtual void multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) = 0;
	virtual void multimesh_instance_set_custom_data(RID p_multimesh, int p_index, const Color &p_custom_data) = 0;
	virtual RID multimesh_get_mesh(RID p_multimesh) const = 0;
	virtual AABB multimesh_get_aabb(RID p_multimesh) const = 0;
	virtual Transform multimesh_instance_get_transform(RID p_multimesh, int p_index) const = 0;
	virtual Transform2D multimesh_instance_get_transform_2d(RID p_multimesh, int p_index) const = 0;
	virtual Color multimesh_instance_get_color(RID p_multimesh, int p_index) const = 0;
	virtual Color multimesh_instance_get_custom_data(RID p_multimesh, int p_index) const = 0;
	// One flat list for all instances, so its length follows from the allocated formats. A full 3D
	// transform is 12 numbers, nine of basis and three of origin; ten instances with nothing else
	// would take 120.
	virtual void multimesh_set_as_bulk_array(RID p_multimesh, const PoolRealArray &p_array) = 0;
	// Lets a caller draw fewer instances without allocating again and losing the data already set.
	virtual void multimesh_set_visible_instances(RID p_multimesh, int p_visible) = 0;
	virtual int multimesh_get_visible_instances(RID p_multimesh) const = 0;
	virtual RID immediate_create() = 0;
	// Opens a run of vertices that immediate_end closes. The normal, tangent, color and UV calls
	// carry no vertex index, so only the order of calls ties them to a vertex.
	virtual void immediate_begin(RID p_immediate, VS::PrimitiveType p_primitive, RID p_texture) = 0;
	virtual void immediate_vertex(RID p_immediate, const Vector3 &p_vertex) = 0;
	virtual void immediate_normal(RID p_immediate, const Vector3 &p_normal) = 0;
	// A Plane holds four numbers, which leaves room for one beside the three of the direction.
	virtual void immediate_tangent(RID p_immediate, const Plane &p_tangent) = 0;
	virtual void immediate_color(RID p_immediate, const Color &p_color) = 0;
	virtual void immediate_uv(RID p_immediate, const Vector2 &p_uv) = 0;
	virtual void immediate_uv2(RID p_immediate, const Vector2 &p_uv) = 0;
	virtual void immediate_end(RID p_immediate) = 0;
	virtual void immediate_clear(RID p_immediate) = 0;
	virtual void immediate_set_material(RID p_immediate, RID p_material) = 0;
	virtual RID immediate_get_material(RID p_immediate) const = 0;
	virtual RID skeleton_create() = 0;
	// p_is_2d decides which pair of bone calls fits the skeleton, the Transform ones or the
	// Transform2D ones. Bone indices run from 0 to p_bones - 1.
	virtual void skeleton_allocate(RID p_skeleton, int p_bones, bool p_is_2d) = 0;
	virtual int skeleton_get_bone_count(RID p_skeleton) const = 0;
	virtual void skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) = 0;
	virtual Transform skeleton_bone_get_transform(RID p_skeleton, int p_bone) const = 0;
	virtual void skeleton_bone_set_transform_2d(RID p_skeleton, int p_bone, const Transform2D &p_transform) = 0;
	virtual Transform2D skeleton_bone_get_transform_2d(RID p_skeleton, int p_bone) const = 0;
	virtual void skeleton_set_base_transform_2d(RID p_skeleton, const Transform2D &p_base_transform) = 0;
	virtual void light_set_color(RID p_light, const Color &p_color) = 0;
	virtual void light_set_param(RID p_light, VS::LightParam p_param, float p_value) = 0;
	virtual void light_set_shadow(RID p_light, bool p_enabled) = 0;
	virtual void light_set_shadow_color(RID p_light, const Color &p_color) = 0;
	virtual void light_set_projector(RID p_light, RID p_texture) = 0;
	virtual void light_set_negative(RID p_light, bool p_enable) = 0;
	// One bit for each layer, so a mask of 5 takes in the layers of bits 0 and 2.
	virtual void light_set_cull_mask(RID p_light, uint32_t p_mask) = 0;
	virtual void light_set_reverse_cull_face_mode(RID p_light, bool p_enabled) = 0;
	virtual void light_set_use_gi(RID p_light, bool p_enabled) = 0;
	virtual void light_set_bake_mode(RID p_light, VS::LightBakeMode p_bake_mode) = 0;
	// The omni and directional calls make sense for a light created with that type, since the
	// interface has no call that changes the type later.
	virtual void light_omni_set_shadow_mode(RID p_light, VS::LightOmniShadowMode p_mode) = 0;
	virtual void light_omni_set_shadow_detail(RID p_light, VS::LightOmniShadowDetail p_detail) = 0;
	virtual void light_directional_set_shadow_mode(RID p_light, VS::LightDirectionalShadowMode p_mode) = 0;
	virtual void light_directional_set_blend_splits(RID p_light, bool p_enable) = 0;
	virtual void light_directional_set_shadow_depth_range_mode(RID p_light, VS::LightDirectionalShadowDepthRangeMode p_range_mode) = 0;
	virtual RID reflection_probe_create() = 0;
	virtual void reflection_probe_set_update_mode(RID p_probe, VS::ReflectionProbeUpdateMode p_mode) = 0;
	virtual void reflection_probe_set_intensity(RID p_probe, float p_intensity) = 0;
	virtual void reflection_probe_set_interior_ambient(RID p_probe, const Color &p_color) = 0;
	virtual void reflection_probe_set_interior_ambient_energy(RID p_probe, float p_energy) = 0;
	virtual void reflection_probe_set_interior_ambient_probe_contribution(RID p_probe, float p_contribution) = 0;
	virtual void reflection_probe_set_max_distance(RID p_probe, float p_distance) = 0;
	virtual void reflection_probe_set_extents(RID p_probe, const Vector3 &p_extents) = 0;
	virtual void reflection_probe_set_origin_offset(RID p_probe, const Vector3 &p_offset) = 0;
	virtual void reflection_probe_set_as_interior(RID p_probe, bool p_enable) = 0;
	virtual void reflection_probe_set_enable_box_projection(RID p_probe, bool p_enable) = 0;
	virtual void reflection_probe_set_enable_shadows(RID p_probe, bool p_enable) = 0;
	virtual void reflection_probe_set_cull_mask(RID p_probe, uint32_t p_layers) = 0;
	// Each of the probe settings below has a getter, so a probe can be read back in full.
	virtual RID gi_probe_create() = 0;
	virtual void gi_probe_set_bounds(RID p_probe, const AABB &p_bounds) = 0;
	virtual AABB gi_probe_get_bounds(RID p_probe) const = 0;
	virtual void gi_probe_set_cell_size(RID p_probe, float p_size) = 0;
	virtual float gi_probe_get_cell_size(RID p_probe) const = 0;
	virtual void gi_probe_set_to_cell_xform(RID p_probe, const Transform &p_xform) = 0;
	virtual Transform gi_probe_get_to_cell_xform(RID p_probe) const = 0;
	virtual void gi_probe_set_dynamic_data(RID p_probe, const PoolIntArray &p_data) = 0;
	virtual PoolIntArray gi_probe_get_dynamic_data(RID p_probe) const = 0;
	virtual void gi_probe_set_dynamic_range(RID p_probe, int p_range) = 0;
	virtual int gi_probe_get_dynamic_range(RID p_probe) const = 0;
	virtual void gi_probe_set_energy(RID p_probe, float p_energy) = 0;
	virtual float gi_probe_get_energy(RID p_probe) const = 0;
	virtual void gi_probe_set_bias(RID p_probe, float p_bias) = 0;
	virtual float gi_probe_get_bias(RID p_probe) const = 0;
	virtual void gi_probe_set_normal_bias(RID p_probe, float p_bias) = 0;
	virtual float gi_probe_get_normal_bias(RID p_probe) const = 0;
	virtual void gi_probe_set_propagation(RID p_probe, float p_propagation) = 0;
	virtual float gi_probe_get_propagation(RID p_probe) const = 0;
	virtual void gi_probe_set_interior(RID p_probe, bool p_enable) = 0;
	virtual bool gi_probe_is_interior(RID p_probe) const = 0;
	virtual void gi_probe_set_compress(RID p_probe, bool p_enable) = 0;
	virtual bool gi_probe_is_compressed(RID p_probe) const = 0;
	virtual RID lightmap_capture_create() = 0;
	virtual void lightmap_capture_set_bounds(RID p_capture, const AABB &p_bounds) = 0;
	virtual AABB lightmap_capture_get_bounds(RID p_capture) const = 0;
	// Goes in as bytes, and lightmap_capture_get_octree gives bytes back;
	// lightmap_capture_get_octree_ptr is the way to read the same octree as cells.
	virtual void lightmap_capture_set_octree(RID p_capture, const PoolByteArray &p_octree) = 0;
	virtual void lightmap_capture_set_octree_cell_transform(RID p_capture, const Transform &p_xform) = 0;
	virtual Transform lightmap_capture_get_octree_cell_transform(RID p_capture) const = 0;
	virtual void lightmap_capture_set_octree_cell_subdiv(RID p_capture, int p_subdiv) = 0;
	virtual int lightmap_capture_get_octree_cell_subdiv(RID p_capture) const = 0;
	virtual PoolByteArray lightmap_capture_get_octree(RID p_capture) const = 0;
	virtual void lightmap_capture_set_energy(RID p_capture, float p_energy) = 0;
	virtual float lightmap_capture_get_energy(RID p_capture) const = 0;
	virtual void lightmap_capture_set_interior(RID p_capture, bool p_interior) = 0;
	virtual bool lightmap_capture_is_interior(RID p_capture) const = 0;
	virtual RID particles_create() = 0;
	virtual void particles_set_emitting(RID p_particles, bool p_emitting) = 0;
	// Not const, so a back end may bring its own state up to date while answering.
	virtual bool particles_get_emitting(RID p_particles) = 0;
	virtual void particles_set_amount(RID p_particles, int p_amount) = 0;
	virtual void particles_set_lifetime(RID p_particles, float p_lifetime) = 0;
	virtual void particles_set_one_shot(RID p_particles, bool p_one_shot) = 0;
	virtual void particles_set_pre_process_time(RID p_particles, float p_time) = 0;
	virtual void particles_set_explosiveness_ratio(RID p_particles, float p_ratio) = 0;
	virtual void particles_set_randomness_ratio(RID p_particles, float p_ratio) = 0;
	virtual void particles_set_custom_aabb(RID p_particles, const AABB &p_aabb) = 0;
	virtual void particles_set_speed_scale(RID p_particles, float p_scale) = 0;
	virtual void particles_set_use_local_coordinates(RID p_particles, bool p_enable) = 0;
	virtual void particles_set_process_material(RID p_particles, RID p_material) = 0;
	virtual void particles_set_fixed_fps(RID p_particles, int p_fps) = 0;
	virtual void particles_set_fractional_delta(RID p_particles, bool p_enable) = 0;
	virtual bool particles_is_inactive(RID p_particles) = 0;
	virtual void particles_request_process(RID p_particles) = 0;
	virtual void particles_restart(RID p_particles) = 0;
	virtual void particles_set_draw_order(RID p_particles, VS::ParticlesDrawOrder p_order) = 0;
	// Sets the range for particles_set_draw_pass_mesh, whose p_pass has to lie below this count.
	virtual void particles_set_draw_passes(RID p_particles, int p_count) = 0;
	virtual void particles_set_draw_pass_mesh(RID p_particles, int p_pass, RID p_mesh) = 0;
	// Not const, unlike particles_get_aabb, which leaves the back end free to work out where the
	// particles are at the moment of the call.
	virtual AABB particles_get_current_aabb(RID p_particles) = 0;
	virtual void particles_set_emission_transform(RID p_particles, const Transform &p_transform) = 0;

	// The type is given once, here, and light_get_type reports it from then on.
	virtual RID light_create(VS::LightType p_type) = 0;
	virtual VS::LightType light_get_type(RID p_light) const = 0;
	virtual AABB light_get_aabb(RID p_light) const = 0;
	virtual float light_get_param(RID p_light, VS::LightParam p_param) = 0;
	virtual Color light_get_color(RID p_light) = 0;
	virtual Vector2 texture_get_size(RID p_texture) const = 0;
	virtual bool material_casts_shadows(RID p_material) = 0;
	// The skeleton is needed because a pose can carry vertices outside the box of the mesh at
	// rest.
	virtual AABB mesh_get_aabb(RID p_mesh, RID p_skeleton) const = 0;
	virtual AABB immediate_get_aabb(RID p_immediate) const = 0;
	virtual AABB reflection_probe_get_aabb(RID p_probe) const = 0;
	virtual VS::ReflectionProbeUpdateMode reflection_probe_get_update_mode(RID p_probe) const = 0;
	virtual AABB particles_get_aabb(RID p_particles) const = 0;
	virtual int particles_get_draw_passes(RID p_particles) const = 0;
	virtual RID particles_get_draw_pass_mesh(RID p_particles, int p_pass) const = 0;
	// Points to an array the caller does not own. Use it at once and do not keep it, as a new
	// octree or a freed capture can make it stale.
	virtual const PoolVector<LightmapCaptureOctree> *lightmap_capture_get_octree_ptr(RID p_capture) const = 0;

	// What the 3D render path reads of lights and reflection probes; a storage without
	// them answers the settings of a fresh light or probe.
	// GI probe textures: a storage without them makes none and takes no data.
	virtual uint32_t gi_probe_get_version(RID p_probe) const {
		(void)p_probe;
		// A version that stays the same tells a caller comparing it with the last one seen that
		// there is nothing to refresh.
		return 0;
	}
	virtual RID gi_probe_create_dynamic_data(int p_width, int p_height, int p_depth, int p_compression) {
		(void)p_width;
		(void)p_height;
		(void)p_depth;
		(void)p_compression;
		// The empty handle can still be passed to the default gi_probe_update_dynamic_data, which
		// ignores it.
		return RID();
	}
	virtual void gi_probe_update_dynamic_data(RID p_texture, int p_slice, int p_depth, int p_mipmap, const PoolByteArray &p_data) {
		(void)p_texture;
		(void)p_slice;
		(void)p_depth;
		(void)p_mipmap;
		(void)p_data;
	}
	// Whether a light takes part in GI probes' dynamic lighting.
	virtual bool light_get_use_gi(RID p_light) const {
		(void)p_light;
		return true;
	}
	virtual bool light_get_shadow(RID p_light) const {
		(void)p_light;
		return false;
	}
	virtual VS::LightOmniShadowMode light_omni_get_shadow_mode(RID p_light) {
		(void)p_light;
		return VS::LIGHT_OMNI_SHADOW_DUAL_PARABOLOID;
	}
	virtual VS::LightDirectionalShadowMode light_directional_get_shadow_mode(RID p_light) {
		(void)p_light;
		// The orthogonal mode uses one shadow view without splits, so the false answered for
		// blending splits below fits it.
		return VS::LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL;
	}
	virtual VS::LightDirectionalShadowDepthRangeMode light_directional_get_shadow_depth_range_mode(RID p_light) const {
		(void)p_light;
		return VS::LIGHT_DIRECTIONAL_SHADOW_DEPTH_RANGE_STABLE;
	}
	virtual bool light_directional_get_blend_splits(RID p_light) const {
		(void)p_light;
		return false;
	}
	virtual Vector3 reflection_probe_get_extents(RID p_probe) const {
		(void)p_probe;
		// Not zero, so that the probe's box has a volume even when no size was set.
		return Vector3(1, 1, 1);
	}
	virtual Vector3 reflection_probe_get_origin_offset(RID p_probe) const {
		(void)p_probe;
		return Vector3();
	}
	virtual float reflection_probe_get_max_distance(RID p_probe) const {
		(void)p_probe;
		return 0;
	}
	virtual bool reflection_probe_get_enable_shadows(RID p_probe) const {
		(void)p_probe;
		return false;
	}
	virtual uint32_t reflection_probe_get_cull_mask(RID p_probe) const {
		(void)p_probe;
		// All 32 bits are set, so a test of a layer mask against it passes for any mask that is
		// not zero.
		return 0xFFFFFFFF;
	}

	virtual RID render_target_create() = 0;
	virtual void render_target_set_position(RID p_render_target, int p_x, int p_y) = 0;
	virtual void render_target_set_size(RID p_render_target, int p_width, int p_height) = 0;
	virtual RID render_target_get_texture(RID p_render_target) const = 0;
	// Takes plain numbers from outside, not handles of this storage.
	virtual void render_target_set_external_texture(RID p_render_target, unsigned int p_texture_id, unsigned int p_depth_id) = 0;
	virtual void render_target_set_flag(RID p_render_target, RenderTargetFlags p_flag, bool p_value) = 0;
	// Goes with render_target_clear_used: the mark has to be read before it is cleared, or the use
	// since the last look is lost.
	virtual bool render_target_was_used(RID p_render_target) = 0;
	virtual void render_target_clear_used(RID p_render_target) = 0;
	virtual void render_target_set_msaa(RID p_render_target, VS::ViewportMSAA p_msaa) = 0;
	virtual void render_target_set_use_fxaa(RID p_render_target, bool p_fxaa) = 0;
	virtual void render_target_set_use_debanding(RID p_render_target, bool p_debanding) = 0;

	virtual RID canvas_light_shadow_buffer_create(int p_width) = 0;
	virtual RID canvas_light_occluder_create() = 0;
	virtual void canvas_light_occluder_set_polylines(RID p_occluder, const PoolVector<Vector2> &p_lines) = 0;

	// Lets a caller that has only a handle find out which kind of base it is before choosing the
	// calls that fit.
	virtual VS::InstanceKind get_base_type(RID p_rid) const = 0;
	virtual bool free(RID p_rid) = 0;
	virtual bool has_os_feature(const String &p_feature) const = 0;
	virtual void set_debug_generate_wireframes(bool p_generate) = 0;
	// Opens the span that render_info_end_capture closes; get_captured_render_info then reports on
	// that span. get_render_info needs no capture around it.
	virtual void render_info_begin_capture() = 0;
	virtual void render_info_end_capture() = 0;
	virtual int get_captured_render_info(VS::RenderInfo p_info) = 0;
	virtual uint64_t get_render_info(VS::RenderInfo p_info) = 0;
	virtual String get_video_adapter_name() const = 0;
	virtual String get_video_adapter_vendor() const = 0;

	// Makes the newest storage the singleton, even when an older one is still alive.
	RasterizerStorage();
	virtual ~RasterizerStorage();
};

class Rasterizer {
protected:
	// Null until set_create_func runs. create then reports an error and returns null, which its
	// caller has to check.
	static Rasterizer *(*_create_func)();

public:
	// The back end the visual server uses; the platform points the factory at its own first.
	static Rasterizer *create();
	// Keeps one function only, so a later call replaces the earlier choice; back ends already
	// created are not touched.
	static void set_create_func(Rasterizer *(*p_func)()) { _create_func = p_func; }

	virtual RasterizerStorage *get_storage() = 0;
	virtual RasterizerCanvas *get_canvas() = 0;
	virtual RasterizerScene *get_scene() = 0;

	// The default for p_use_filter is taken from the type the call is made through, so an override
	// should repeat the same value.
	virtual void set_boot_image(const Ref<Image> &p_image, const Color &p_color, bool p_scale, bool p_use_filter = true) = 0;
	virtual void set_shader_time_scale(float p_scale) = 0;

	// create does no more than call the factory, so this remains a separate step for the caller
	// before the first frame.
	virtual void initialize() = 0;
	// Starts the frame that end_frame closes. Targets are set, cleared, restored and copied to the
	// screen between the two.
	virtual void begin_frame(double p_frame_step) = 0;
	virtual void set_current_render_target(RID p_render_target) = 0;
	virtual void restore_render_target(bool p_3d_was_drawn) = 0;
	virtual void clear_render_target(const Color &p_color) = 0;
	virtual void blit_render_target_to_screen(RID p_render_target, const Rect2 &p_screen_rect, int p_screen = 0) = 0;
	// With false the frame ends without its buffers being swapped, so what was drawn is not
	// presented by this call.
	virtual void end_frame(bool p_swap_buffers) = 0;
	// The counterpart of initialize. It is separate from the destructor, so it has to be called
	// while the object still exists.
	virtual void finalize() = 0;

	virtual bool is_reduced_backend() const = 0;

	virtual ~Rasterizer() {}
};

#endif // ZARVO_RASTERIZER_H
