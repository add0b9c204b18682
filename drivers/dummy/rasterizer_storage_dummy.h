/*
 * Declares storage in which four owners map handles to objects: textures, meshes, lightmap
 * captures and render targets. Calls on these look the handle up first, while most of the
 * remaining methods are inline stubs that never look at theirs. A texture moves between a pending
 * note and a finished image, guarded by one lock. Meshes and captures share a base type that lists
 * the scene instances standing on them, so that one pair of helpers can announce changes and
 * removal for both.
 */
#ifndef ZARVO_RASTERIZER_STORAGE_DUMMY_H
#define ZARVO_RASTERIZER_STORAGE_DUMMY_H

#include "core/intrusive_list.h"
#include "core/os/mutex.h"
#include "servers/visual/rasterizer.h"

// The storage of the headless back end. Nothing is drawn, so it keeps only what the
// engine reads back: textures (size, format, flags, image, path), meshes (their surfaces
// as given, blend shape count and mode) and lightmap captures, and hands out render
// targets that hold nothing, so that the viewports they back are drawn. Every other
// creation answers the empty handle and every other query a fixed neutral value.
class RasterizerStorageDummy : public RasterizerStorage {
public:
	// One texture's record. Size and format describe the image to be made as well as the one
	// already made; before the first allocation or set they are 0 by 0 and L8.
	struct DummyTexture : public RID_Data {
		int width = 0;
		int height = 0;
		// Stored and answered as given, without being interpreted. Allocation and
		// texture_set_flags write it; setting an image does not.
		uint32_t flags = 0;
		Image::Format format = Image::FORMAT_L8;
		// The image the queries answer is made when first asked for: most textures are
		// never read back, and making it costs an object. Until then `pending` says what it
		// will hold at the texture's size and format: cleared bytes (an allocation) or the
		// bytes of the last image set, shared with that image's buffer.
		enum Pending {
			// `image` is up to date; it is null if the texture was never allocated or set.
			PENDING_NONE,
			// The image is to be created from size and format alone.
			PENDING_CLEARED,
			// `pending_data` holds the bytes, already checked to fit the size and format.
			PENDING_DATA,
		};
		// Mutable, as are the two fields below, because a const query such as texture_get_data may
		// be the one that makes the image.
		mutable Pending pending = PENDING_NONE;
		// Filled only in the PENDING_DATA state and emptied on leaving it, so old bytes are not
		// kept alive.
		mutable PoolVector<uint8_t> pending_data;
		// Null as long as something is pending, so code that needs the image must go through
		// texture_image first.
		mutable Ref<Image> image;
		String path;
	};

	// A base that scene instances can stand on: they are told when it changes shape or goes.
	struct DummyBase : public RID_Data {
		// Pointers that are not owned, each listed once. An instance has to be taken off before it
		// is destroyed, because the next announcement calls through every pointer still listed.
		Vector<RasterizerScene::InstanceBase *> dependents;
	};

	struct DummyMesh : public DummyBase {
		// One surface as passed to mesh_add_surface, which checks the buffer sizes before filling
		// it in.
		struct Surface {
			// Decides the vertex stride, and through its VS::ARRAY_FORMAT_INDEX bit whether the
			// index buffer is checked.
			uint32_t format = 0;
			VS::PrimitiveType primitive = VS::PRIMITIVE_POINTS;
			// Exactly the format's stride times `vertex_count` bytes.
			PoolVector<uint8_t> array;
			int vertex_count = 0;
			// For an indexed format, exactly `index_count` times the index size, which depends on
			// `vertex_count`.
			PoolVector<uint8_t> index_array;
			int index_count = 0;
			AABB aabb;
			// Each entry has the same byte length as `array`.
			Vector<PoolVector<uint8_t>> blend_shapes;
			Vector<AABB> bone_aabbs;
		};

		// The position in this vector is the surface number that the queries take.
		Vector<Surface> surfaces;
		// Set by its own call and not derived from the blend shapes that the surfaces carry.
		int blend_shape_count = 0;
		VS::BlendShapeMode blend_shape_mode = VS::BLEND_SHAPE_MODE_NORMALIZED;
	};

	struct LightmapCapture : public DummyBase {
		// Handed out by address through lightmap_capture_get_octree_ptr, so it has to stay a
		// member that lives as long as the capture.
		PoolVector<LightmapCaptureOctree> octree;
		AABB bounds;
		Transform cell_xform;
		int cell_subdiv = 1;
		float energy = 1.0f;
	};

private:
	// Mutable so that const queries can look handles up. The render target owner below needs no
	// such mark, since only creation, free and the destructor use it.
	mutable RID_Owner<DummyTexture> texture_owner;
	// A texture's image and what it is to be made from are read and written under this
	// lock, from any thread; the first read makes the image.
	Mutex texture_image_lock;
	// The way to a texture's image for reads and partial writes alike. It takes the lock itself,
	// and texture_set_data_partial calls it with that lock already held.
	Ref<Image> texture_image(const DummyTexture *p_texture) const;
	mutable RID_Owner<DummyMesh> mesh_owner;
	mutable RID_Owner<LightmapCapture> lightmap_capture_owner;

	// Null when the handle names neither a mesh nor a capture; callers must check.
	DummyBase *base_of(RID p_base) const;
	// Tells the instances on a base that its surfaces changed, so they read them again.
	static void tell_base_changed(DummyBase *p_base);
	// Takes every instance off a base that is going away.
	static void remove_dependents(DummyBase *p_base);

	// Has no fields of its own; the object exists so that the handle is a real one which free
	// recognises.
	struct RenderTarget : public RID_Data {};
	RID_Owner<RenderTarget> render_target_owner;

public:
	RID texture_create() override;
	// Depth and type are ignored: a texture holds a single two-dimensional image.
	void texture_allocate(RID p_texture, int p_width, int p_height, int p_depth, Image::Format p_format, VS::TextureType p_type, uint32_t p_flags) override;
	// Sets size and format too, so no allocation is needed beforehand.
	void texture_set_data(RID p_texture, const Ref<Image> &p_image, int p_layer) override;
	// The rectangle must lie wholly inside both images and is never clipped. The mip and layer
	// arguments are ignored.
	void texture_set_data_partial(RID p_texture, const Ref<Image> &p_image, int p_src_x, int p_src_y, int p_src_w, int p_src_h, int p_dst_x, int p_dst_y, int p_dst_mip, int p_layer) override;
	// Returns the texture's own image, not a copy, so a later partial write shows in it.
	Ref<Image> texture_get_data(RID p_texture, int p_layer) const override;
	void texture_set_flags(RID p_texture, uint32_t p_flags) override;
	uint32_t texture_get_flags(RID p_texture) const override;
	Image::Format texture_get_format(RID p_texture) const override;
	void texture_set_path(RID p_texture, const String &p_path) override;
	String texture_get_path(RID p_texture) const override;
	RID mesh_create() override;
	// Both lengths count elements, vertices and indices, while the arrays are raw bytes; the two
	// are checked against each other.
	void mesh_add_surface(RID p_mesh, uint32_t p_format, VS::PrimitiveType p_primitive, const PoolByteArray &p_array, int p_array_len, const PoolByteArray &p_index_array, int p_index_array_len, const AABB &p_aabb, const Vector<PoolVector<uint8_t>> &p_blend_shapes, const Vector<AABB> &p_bone_aabbs) override;
	// Surfaces already added are left alone; only the number is stored and announced.
	void mesh_set_blend_shape_count(RID p_mesh, int p_amount) override;
	int mesh_get_blend_shape_count(RID p_mesh) const override;
	void mesh_set_blend_shape_mode(RID p_mesh, VS::BlendShapeMode p_mode) override;
	VS::BlendShapeMode mesh_get_blend_shape_mode(RID p_mesh) const override;
	// This and the surface queries below take a number from 0 up to, but not including,
	// mesh_get_surface_count.
	int mesh_surface_get_array_len(RID p_mesh, int p_surface) const override;
	int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) const override;
	PoolByteArray mesh_surface_get_array(RID p_mesh, int p_surface) const override;
	PoolByteArray mesh_surface_get_index_array(RID p_mesh, int p_surface) const override;
	uint32_t mesh_surface_get_format(RID p_mesh, int p_surface) const override;
	VS::PrimitiveType mesh_surface_get_primitive_type(RID p_mesh, int p_surface) const override;
	AABB mesh_surface_get_aabb(RID p_mesh, int p_surface) const override;
	Vector<PoolVector<uint8_t>> mesh_surface_get_blend_shapes(RID p_mesh, int p_surface) const override;
	Vector<AABB> mesh_surface_get_skeleton_aabb(RID p_mesh, int p_surface) const override;
	void mesh_remove_surface(RID p_mesh, int p_index) override;
	int mesh_get_surface_count(RID p_mesh) const override;
	// Empties the mesh; its blend-shape count and mode stay.
	void mesh_clear(RID p_mesh) override;
	RID lightmap_capture_create() override;
	// Pairs with base_remove_dependent. Between the two calls the instance must stay alive,
	// because it is called back when the base changes or goes.
	void base_add_dependent(RID p_base, RasterizerScene::InstanceBase *p_instance) override;
	void base_remove_dependent(RID p_base, RasterizerScene::InstanceBase *p_instance) override;
	PoolByteArray lightmap_capture_get_octree(RID p_capture) const override;

	// The empty handle belongs to no owner, so get_base_type answers VS::INSTANCE_NONE for a
	// light.
	RID light_create(VS::LightType) override { return RID(); }
	// Omni whatever type light_create was asked for, since the type is not stored.
	VS::LightType light_get_type(RID) const override { return VS::LIGHT_OMNI; }
	AABB light_get_aabb(RID) const override { return AABB(); }
	float light_get_param(RID, VS::LightParam) override { return 0.0f; }
	// Opaque black, regardless of what light_set_color was given.
	Color light_get_color(RID) override { return Color(0, 0, 0, 1); }
	Vector2 texture_get_size(RID) const override { return Vector2(); }
	bool material_casts_shadows(RID) override { return false; }
	AABB mesh_get_aabb(RID, RID) const override { return AABB(); }
	AABB immediate_get_aabb(RID) const override { return AABB(); }
	AABB reflection_probe_get_aabb(RID) const override { return AABB(); }
	VS::ReflectionProbeUpdateMode reflection_probe_get_update_mode(RID) const override { return VS::REFLECTION_PROBE_UPDATE_ONCE; }
	AABB particles_get_aabb(RID) const override { return AABB(); }
	// With zero passes, a loop over them never gets as far as asking for a pass mesh.
	int particles_get_draw_passes(RID) const override { return 0; }
	RID particles_get_draw_pass_mesh(RID, int) const override { return RID(); }
	const PoolVector<LightmapCaptureOctree> *lightmap_capture_get_octree_ptr(RID p_capture) const override;

	// A real handle, unlike most creations here, and it has to be released through free or is kept
	// until the storage is destroyed.
	RID render_target_create() override;
	void render_target_set_position(RID, int, int) override {}
	void render_target_set_size(RID, int, int) override {}
	// Even a live render target has no texture behind it, so callers must cope with the empty
	// handle.
	RID render_target_get_texture(RID) const override { return RID(); }
	void render_target_set_external_texture(RID, unsigned int, unsigned int) override {}
	void render_target_set_flag(RID, RenderTargetFlags, bool) override {}
	// Use is not tracked, which is why render_target_clear_used has nothing to reset.
	bool render_target_was_used(RID) override { return false; }
	void render_target_clear_used(RID) override {}
	void render_target_set_msaa(RID, VS::ViewportMSAA) override {}
	void render_target_set_use_fxaa(RID, bool) override {}
	void render_target_set_use_debanding(RID, bool) override {}

	RID canvas_light_shadow_buffer_create(int) override { return RID(); }
	RID canvas_light_occluder_create() override { return RID(); }
	void canvas_light_occluder_set_polylines(RID, const PoolVector<Vector2> &) override {}

	// Recognises meshes and captures, the two kinds that carry a list of dependents.
	VS::InstanceKind get_base_type(RID p_rid) const override;
	// True only when the handle was found here and its object released.
	bool free(RID p_rid) override;
	// Every name gets the same answer, so no feature is claimed on behalf of the renderer.
	bool has_os_feature(const String &) const override { return false; }
	void set_debug_generate_wireframes(bool) override {}
	void render_info_begin_capture() override {}
	void render_info_end_capture() override {}
	// Nothing is drawn, so the counters stay at zero with or without a capture running.
	int get_captured_render_info(VS::RenderInfo) override { return 0; }
	uint64_t get_render_info(VS::RenderInfo) override { return 0; }
	String get_video_adapter_name() const override { return String(); }
	String get_video_adapter_vendor() const override { return String(); }

	// Accepted and ignored: nothing here is kept.
	VS::TextureType texture_get_type(RID) const override { return VS::TextureType(); }
	uint32_t texture_get_texid(RID) const override { return 0; }
	uint32_t texture_get_width(RID) const override { return 0; }
	uint32_t texture_get_height(RID) const override { return 0; }
	uint32_t texture_get_depth(RID) const override { return 0; }
	void texture_set_size_override(RID, int, int, int) override {}
	void texture_bind(RID, uint32_t) override {}
	void texture_set_shrink_all_x2_on_set_data(bool) override {}
	// The list is left as it came, so a caller that passes an empty one reads back no textures.
	void texture_debug_usage(List<VS::TextureInfo> *) override {}
	void textures_keep_original(bool) override {}
	void texture_set_proxy(RID, RID) override {}
	void texture_set_animated(RID, bool) override {}
	RID sky_create() override { return RID(); }
	void sky_set_texture(RID, RID, int) override {}
	RID shader_create() override { return RID(); }
	void shader_set_code(RID, const String &) override {}
	// Source given to shader_set_code is dropped and cannot be read back here.
	String shader_get_code(RID) const override { return String(); }
	// Adds no entry, so a shader appears to have no parameters.
	void shader_get_param_list(RID, List<PropertyInfo> *) const override {}
	void shader_set_default_texture_param(RID, const StringName &, RID) override {}
	RID shader_get_default_texture_param(RID, const StringName &) const override { return RID(); }
	void shader_add_custom_define(RID, const String &) override {}
	void shader_get_custom_defines(RID, List<String> *) const override {}
	void shader_remove_custom_define(RID, const String &) override {}
	RID material_create() override { return RID(); }
	void material_set_shader(RID, RID) override {}
	RID material_get_shader(RID) const override { return RID(); }
	void material_set_param(RID, const StringName &, const Variant &) override {}
	// An empty Variant for each name, even just after material_set_param.
	Variant material_get_param(RID, const StringName &) const override { return Variant(); }
	Variant material_get_param_default(RID, const StringName &) const override { return Variant(); }
	void material_set_render_priority(RID, int) override {}
	void material_set_line_width(RID, float) override {}
	void material_set_next_pass(RID, RID) override {}
	// Ignored, so mesh_surface_get_array goes on answering the bytes given to mesh_add_surface.
	void mesh_surface_update_region(RID, int, int, const PoolByteArray &) override {}
	void mesh_surface_set_material(RID, int, RID) override {}
	RID mesh_surface_get_material(RID, int) const override { return RID(); }
	void mesh_set_custom_aabb(RID, const AABB &) override {}
	AABB mesh_get_custom_aabb(RID) const override { return AABB(); }
	RID multimesh_create() override { return RID(); }
	void multimesh_allocate(RID, int, VS::MultimeshTransformFormat, VS::MultimeshColorFormat, VS::MultimeshCustomDataFormat) override {}
	// Stays 0 after multimesh_allocate, so a loop bounded by it visits no instance.
	int multimesh_get_instance_count(RID) const override { return 0; }
	void multimesh_set_mesh(RID, RID) override {}
	void multimesh_instance_set_transform(RID, int, const Transform &) override {}
	void multimesh_instance_set_transform_2d(RID, int, const Transform2D &) override {}
	void multimesh_instance_set_color(RID, int, const Color &) override {}
	void multimesh_instance_set_custom_data(RID, int, const Color &) override {}
	RID multimesh_get_mesh(RID) const override { return RID(); }
	AABB multimesh_get_aabb(RID) const override { return AABB(); }
	Transform multimesh_instance_get_transform(RID, int) const override { return Transform(); }
	Transform2D multimesh_instance_get_transform_2d(RID, int) const override { return Transform2D(); }
	Color multimesh_instance_get_color(RID, int) const override { return Color(0, 0, 0, 1); }
	Color multimesh_instance_get_custom_data(RID, int) const override { return Color(0, 0, 0, 1); }
	void multimesh_set_as_bulk_array(RID, const PoolRealArray &) override {}
	void multimesh_set_visible_instances(RID, int) override {}
	int multimesh_get_visible_instances(RID) const override { return 0; }
	RID immediate_create() override { return RID(); }
	// Begin, vertex data and end leave nothing behind, so immediate_get_aabb stays empty as well.
	void immediate_begin(RID, VS::PrimitiveType, RID) override {}
	void immediate_vertex(RID, const Vector3 &) override {}
	void immediate_normal(RID, const Vector3 &) override {}
	void immediate_tangent(RID, const Plane &) override {}
	void immediate_color(RID, const Color &) override {}
	void immediate_uv(RID, const Vector2 &) override {}
	void immediate_uv2(RID, const Vector2 &) override {}
	void immediate_end(RID) override {}
	void immediate_clear(RID) override {}
	void immediate_set_material(RID, RID) override {}
	RID immediate_get_material(RID) const override { return RID(); }
	RID skeleton_create() override { return RID(); }
	void skeleton_allocate(RID, int, bool) override {}
	// Zero whatever skeleton_allocate was given; the bone getters answer a default transform for
	// any index.
	int skeleton_get_bone_count(RID) const override { return 0; }
	void skeleton_bone_set_transform(RID, int, const Transform &) override {}
	Transform skeleton_bone_get_transform(RID, int) const override { return Transform(); }
	void skeleton_bone_set_transform_2d(RID, int, const Transform2D &) override {}
	Transform2D skeleton_bone_get_transform_2d(RID, int) const override { return Transform2D(); }
	void skeleton_set_base_transform_2d(RID, const Transform2D &) override {}
	void light_set_color(RID, const Color &) override {}
	// Not stored: light_get_param goes on answering 0 for each parameter.
	void light_set_param(RID, VS::LightParam, float) override {}
	void light_set_shadow(RID, bool) override {}
	void light_set_shadow_color(RID, const Color &) override {}
	void light_set_projector(RID, RID) override {}
	void light_set_negative(RID, bool) override {}
	void light_set_cull_mask(RID, uint32_t) override {}
	void light_set_reverse_cull_face_mode(RID, bool) override {}
	void light_set_use_gi(RID, bool) override {}
	void light_set_bake_mode(RID, VS::LightBakeMode) override {}
	void light_omni_set_shadow_mode(RID, VS::LightOmniShadowMode) override {}
	void light_omni_set_shadow_detail(RID, VS::LightOmniShadowDetail) override {}
	void light_directional_set_shadow_mode(RID, VS::LightDirectionalShadowMode) override {}
	void light_directional_set_blend_splits(RID, bool) override {}
	void light_directional_set_shadow_depth_range_mode(RID, VS::LightDirectionalShadowDepthRangeMode) override {}
	RID reflection_probe_create() override { return RID(); }
	void reflection_probe_set_update_mode(RID, VS::ReflectionProbeUpdateMode) override {}
	void reflection_probe_set_intensity(RID, float) override {}
	void reflection_probe_set_interior_ambient(RID, const Color &) override {}
	void reflection_probe_set_interior_ambient_energy(RID, float) override {}
	void reflection_probe_set_interior_ambient_probe_contribution(RID, float) override {}
	void reflection_probe_set_max_distance(RID, float) override {}
	void reflection_probe_set_extents(RID, const Vector3 &) override {}
	void reflection_probe_set_origin_offset(RID, const Vector3 &) override {}
	void reflection_probe_set_as_interior(RID, bool) override {}
	void reflection_probe_set_enable_box_projection(RID, bool) override {}
	void reflection_probe_set_enable_shadows(RID, bool) override {}
	void reflection_probe_set_cull_mask(RID, uint32_t) override {}
	RID gi_probe_create() override { return RID(); }
	void gi_probe_set_bounds(RID, const AABB &) override {}
	AABB gi_probe_get_bounds(RID) const override { return AABB(); }
	void gi_probe_set_cell_size(RID, float) override {}
	float gi_probe_get_cell_size(RID) const override { return 0.0f; }
	void gi_probe_set_to_cell_xform(RID, const Transform &) override {}
	Transform gi_probe_get_to_cell_xform(RID) const override { return Transform(); }
	void gi_probe_set_dynamic_data(RID, const PoolIntArray &) override {}
	// An empty array, so data set on a probe must be kept by the caller if it is needed again.
	PoolIntArray gi_probe_get_dynamic_data(RID) const override { return PoolIntArray(); }
	void gi_probe_set_dynamic_range(RID, int) override {}
	int gi_probe_get_dynamic_range(RID) const override { return 0; }
	void gi_probe_set_energy(RID, float) override {}
	float gi_probe_get_energy(RID) const override { return 0.0f; }
	void gi_probe_set_bias(RID, float) override {}
	float gi_probe_get_bias(RID) const override { return 0.0f; }
	void gi_probe_set_normal_bias(RID, float) override {}
	float gi_probe_get_normal_bias(RID) const override { return 0.0f; }
	void gi_probe_set_propagation(RID, float) override {}
	float gi_probe_get_propagation(RID) const override { return 0.0f; }
	void gi_probe_set_interior(RID, bool) override {}
	bool gi_probe_is_interior(RID) const override { return false; }
	void gi_probe_set_compress(RID, bool) override {}
	bool gi_probe_is_compressed(RID) const override { return false; }
	void lightmap_capture_set_bounds(RID, const AABB &) override {}
	AABB lightmap_capture_get_bounds(RID) const override { return AABB(); }
	// The bytes are dropped, so both octree getters go on giving an empty array for a live
	// capture.
	void lightmap_capture_set_octree(RID, const PoolByteArray &) override {}
	void lightmap_capture_set_octree_cell_transform(RID, const Transform &) override {}
	Transform lightmap_capture_get_octree_cell_transform(RID) const override { return Transform(); }
	void lightmap_capture_set_octree_cell_subdiv(RID, int) override {}
	int lightmap_capture_get_octree_cell_subdiv(RID) const override { return 0; }
	void lightmap_capture_set_energy(RID, float) override {}
	float lightmap_capture_get_energy(RID) const override { return 0.0f; }
	void lightmap_capture_set_interior(RID, bool) override {}
	bool lightmap_capture_is_interior(RID) const override { return false; }
	RID particles_create() override { return RID(); }
	void particles_set_emitting(RID, bool) override {}
	// False even after particles_set_emitting asked for true, because nothing is simulated.
	bool particles_get_emitting(RID) override { return false; }
	void particles_set_amount(RID, int) override {}
	void particles_set_lifetime(RID, float) override {}
	void particles_set_one_shot(RID, bool) override {}
	void particles_set_pre_process_time(RID, float) override {}
	void particles_set_explosiveness_ratio(RID, float) override {}
	void particles_set_randomness_ratio(RID, float) override {}
	void particles_set_custom_aabb(RID, const AABB &) override {}
	void particles_set_speed_scale(RID, float) override {}
	void particles_set_use_local_coordinates(RID, bool) override {}
	void particles_set_process_material(RID, RID) override {}
	void particles_set_fixed_fps(RID, int) override {}
	void particles_set_fractional_delta(RID, bool) override {}
	// Fixed like the emitting answer: neither changes when particles are restarted or time passes.
	bool particles_is_inactive(RID) override { return false; }
	void particles_request_process(RID) override {}
	void particles_restart(RID) override {}
	void particles_set_draw_order(RID, VS::ParticlesDrawOrder) override {}
	void particles_set_draw_passes(RID, int) override {}
	void particles_set_draw_pass_mesh(RID, int, RID) override {}
	AABB particles_get_current_aabb(RID) override { return AABB(); }
	void particles_set_emission_transform(RID, const Transform &) override {}

	// Releases every object whose handle was not freed, so pointers obtained from the storage end
	// with it.
	~RasterizerStorageDummy() override;
};

#endif // ZARVO_RASTERIZER_STORAGE_DUMMY_H
