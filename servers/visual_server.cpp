#include "servers/visual_server.h"

#include "core/error_macros.h"
#include "core/project_settings.h"

VisualServer *VisualServer::singleton = nullptr;

uint32_t VisualServer::mesh_surface_get_format_offset(uint32_t p_format, int p_vertex_count, int p_index_count, int p_array_index) const {
	(void)p_format;
	(void)p_vertex_count;
	(void)p_index_count;
	(void)p_array_index;
	ERR_FAIL_V_MSG(0, "Surface arrays are not available in this build.");
}

uint32_t VisualServer::mesh_surface_get_format_stride(uint32_t p_format, int p_vertex_count, int p_index_count) const {
	(void)p_format;
	(void)p_vertex_count;
	(void)p_index_count;
	ERR_FAIL_V_MSG(0, "Surface arrays are not available in this build.");
}

uint32_t VisualServer::mesh_surface_make_offsets_from_format(uint32_t p_format, int p_vertex_count, int p_index_count, uint32_t *r_offsets) const {
	(void)p_format;
	(void)p_vertex_count;
	(void)p_index_count;
	(void)r_offsets;
	ERR_FAIL_V_MSG(0, "Surface arrays are not available in this build.");
}

void VisualServer::mesh_add_surface_from_arrays(RID p_mesh, PrimitiveType p_primitive, const Array &p_arrays, const Array &p_blend_shapes, uint32_t p_compress_format) {
	(void)p_mesh;
	(void)p_primitive;
	(void)p_arrays;
	(void)p_blend_shapes;
	(void)p_compress_format;
	ERR_FAIL_MSG("Surfaces from arrays and solids are not available in this build.");
}

Array VisualServer::mesh_surface_get_arrays(RID p_mesh, int p_surface) const {
	(void)p_mesh;
	(void)p_surface;
	ERR_FAIL_V_MSG(Array(), "Surface arrays are not available in this build.");
}

Array VisualServer::mesh_surface_get_blend_shape_arrays(RID p_mesh, int p_surface) const {
	(void)p_mesh;
	(void)p_surface;
	ERR_FAIL_V_MSG(Array(), "Surface arrays are not available in this build.");
}

void VisualServer::immediate_vertex_2d(RID p_immediate, const Vector2 &p_vertex) {
	immediate_vertex(p_immediate, Vector3(p_vertex.x, p_vertex.y, 0));
}

RID VisualServer::instance_create2(RID p_base, RID p_scenario) {
	RID instance = instance_create();
	instance_set_base(instance, p_base);
	instance_set_scenario(instance, p_scenario);
	return instance;
}

RID VisualServer::get_test_texture() {
	ERR_FAIL_V_MSG(RID(), "Built-in resources are not available in this build.");
}

RID VisualServer::get_white_texture() {
	ERR_FAIL_V_MSG(RID(), "Built-in resources are not available in this build.");
}

RID VisualServer::make_sphere_mesh(int p_latitudes, int p_longitudes, float p_radius) {
	(void)p_latitudes;
	(void)p_longitudes;
	(void)p_radius;
	ERR_FAIL_V_MSG(RID(), "Built-in resources are not available in this build.");
}

void VisualServer::mesh_add_surface_from_polyhedron(RID p_mesh, const ConvexPolyhedron &p_polyhedron) {
	(void)p_mesh;
	(void)p_polyhedron;
	ERR_FAIL_MSG("Surfaces from arrays and solids are not available in this build.");
}

void VisualServer::mesh_add_surface_from_bounding_planes(RID p_mesh, const PoolVector<Plane> &p_planes) {
	(void)p_mesh;
	(void)p_planes;
	ERR_FAIL_MSG("Surfaces from arrays and solids are not available in this build.");
}

RID VisualServer::_make_test_cube() {
	ERR_FAIL_V_MSG(RID(), "Built-in resources are not available in this build.");
}

RID VisualServer::texture_create_from_image(const Ref<Image> &p_image, uint32_t p_flags) {
	ERR_FAIL_COND_V(p_image.is_null(), RID());
	ERR_FAIL_COND_V(p_image->is_empty(), RID());
	RID texture = texture_create();
	texture_allocate(texture, p_image->get_width(), p_image->get_height(), 0, p_image->get_format(), TEXTURE_TYPE_2D, p_flags);
	texture_set_data(texture, p_image, 0);
	return texture;
}

VisualServer::VisualServer() {
	singleton = this;

	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings) {
		return; // Bare servers in tools and tests declare nothing.
	}
	settings->define_setting_default("rendering/vram_compression/import_bptc", false, true);
	settings->define_setting_default("rendering/vram_compression/import_s3tc", true, true);
	settings->define_setting_default("rendering/vram_compression/import_etc", false, true);
	settings->define_setting_default("rendering/vram_compression/import_etc2", true, true);
	settings->define_setting_default("rendering/vram_compression/import_pvrtc", false, true);
	settings->define_setting_default("rendering/limits/time/time_rollover_secs", 3600);
	settings->define_setting_default("rendering/quality/directional_shadow/size", 4096, true);
	settings->define_setting_default("rendering/quality/directional_shadow/size.mobile", 2048);
	settings->define_setting_default("rendering/quality/shadow_atlas/size", 4096, true);
	settings->define_setting_default("rendering/quality/shadow_atlas/size.mobile", 2048);
	settings->define_setting_default("rendering/quality/shadow_atlas/cubemap_size", 512, true);
	settings->define_setting_default("rendering/quality/shadow_atlas/quadrant_0_subdiv", 1);
	settings->define_setting_default("rendering/quality/shadow_atlas/quadrant_1_subdiv", 2);
	settings->define_setting_default("rendering/quality/shadow_atlas/quadrant_2_subdiv", 3);
	settings->define_setting_default("rendering/quality/shadow_atlas/quadrant_3_subdiv", 4);
	settings->define_setting_default("rendering/quality/shadows/filter_mode", 1);
	settings->define_setting_default("rendering/quality/shadows/filter_mode.mobile", 0);
	settings->define_setting_default("rendering/quality/reflections/texture_array_reflections", true);
	settings->define_setting_default("rendering/quality/reflections/texture_array_reflections.mobile", false);
	settings->define_setting_default("rendering/quality/reflections/high_quality_ggx", true);
	settings->define_setting_default("rendering/quality/reflections/high_quality_ggx.mobile", false);
	settings->define_setting_default("rendering/quality/reflections/irradiance_max_size", 128);
	settings->define_setting_default("rendering/quality/shading/force_vertex_shading", false);
	settings->define_setting_default("rendering/quality/shading/force_vertex_shading.mobile", true);
	settings->define_setting_default("rendering/quality/shading/force_lambert_over_burley", false);
	settings->define_setting_default("rendering/quality/shading/force_lambert_over_burley.mobile", true);
	settings->define_setting_default("rendering/quality/shading/force_blinn_over_ggx", false);
	settings->define_setting_default("rendering/quality/shading/force_blinn_over_ggx.mobile", true);
	settings->define_setting_default("rendering/quality/depth_prepass/enable", true);
	settings->define_setting_default("rendering/quality/depth_prepass/disable_for_vendors", String("PowerVR,Mali,Adreno,Apple"));
	settings->define_setting_default("rendering/quality/filters/anisotropic_filter_level", 4);
	settings->define_setting_default("rendering/quality/filters/use_nearest_mipmap_filter", false);
	settings->define_setting_default("rendering/quality/skinning/software_skinning_fallback", true);
	settings->define_setting_default("rendering/quality/skinning/force_software_skinning", false);
	settings->define_setting_default("rendering/quality/spatial_partitioning/render_tree_balance", 0.0);
	settings->define_setting_default("rendering/2d/options/use_software_skinning", true, true);
	settings->define_setting_default("rendering/2d/options/ninepatch_mode", 1, true);
	settings->define_setting_default("rendering/2d/opengl/batching_send_null", 0, true);
	settings->define_setting_default("rendering/2d/opengl/batching_stream", 0, true);
	settings->define_setting_default("rendering/2d/opengl/legacy_orphan_buffers", 0, true);
	settings->define_setting_default("rendering/2d/opengl/legacy_stream", 0, true);
	settings->define_setting_default("rendering/batching/options/use_batching", true);
	settings->define_setting_default("rendering/batching/options/use_batching_in_editor", true, true);
	settings->define_setting_default("rendering/batching/options/single_rect_fallback", false);
	settings->define_setting_default("rendering/batching/parameters/max_join_item_commands", 16);
	settings->define_setting_default("rendering/batching/parameters/colored_vertex_format_threshold", 0.25);
	settings->define_setting_default("rendering/batching/lights/scissor_area_threshold", 1.0);
	settings->define_setting_default("rendering/batching/lights/max_join_items", 32);
	settings->define_setting_default("rendering/batching/parameters/batch_buffer_size", 16384);
	settings->define_setting_default("rendering/batching/parameters/item_reordering_lookahead", 4);
	settings->define_setting_default("rendering/batching/debug/flash_batching", false);
	settings->define_setting_default("rendering/batching/debug/diagnose_frame", false);
	settings->define_setting_default("rendering/gles2/compatibility/disable_half_float", false);
	settings->define_setting_default("rendering/gles2/compatibility/enable_high_float.Android", false);
	settings->define_setting_default("rendering/batching/precision/uv_contract", false);
	settings->define_setting_default("rendering/batching/precision/uv_contract_amount", 100);

	settings->set_custom_property_info("rendering/limits/time/time_rollover_secs", PropertyInfo(Variant::REAL, "rendering/limits/time/time_rollover_secs", PROPERTY_HINT_RANGE, "0,10000,1,or_greater"));
	settings->set_custom_property_info("rendering/quality/directional_shadow/size", PropertyInfo(Variant::INT, "rendering/quality/directional_shadow/size", PROPERTY_HINT_RANGE, "256,16384"));
	settings->set_custom_property_info("rendering/quality/shadow_atlas/size", PropertyInfo(Variant::INT, "rendering/quality/shadow_atlas/size", PROPERTY_HINT_RANGE, "256,16384"));
	settings->set_custom_property_info("rendering/quality/shadow_atlas/cubemap_size", PropertyInfo(Variant::INT, "rendering/quality/shadow_atlas/cubemap_size", PROPERTY_HINT_RANGE, "64,16384"));
	settings->set_custom_property_info("rendering/quality/shadow_atlas/quadrant_0_subdiv", PropertyInfo(Variant::INT, "rendering/quality/shadow_atlas/quadrant_0_subdiv", PROPERTY_HINT_ENUM, "Disabled,1 Shadow,4 Shadows,16 Shadows,64 Shadows,256 Shadows,1024 Shadows"));
	settings->set_custom_property_info("rendering/quality/shadow_atlas/quadrant_1_subdiv", PropertyInfo(Variant::INT, "rendering/quality/shadow_atlas/quadrant_1_subdiv", PROPERTY_HINT_ENUM, "Disabled,1 Shadow,4 Shadows,16 Shadows,64 Shadows,256 Shadows,1024 Shadows"));
	settings->set_custom_property_info("rendering/quality/shadow_atlas/quadrant_2_subdiv", PropertyInfo(Variant::INT, "rendering/quality/shadow_atlas/quadrant_2_subdiv", PROPERTY_HINT_ENUM, "Disabled,1 Shadow,4 Shadows,16 Shadows,64 Shadows,256 Shadows,1024 Shadows"));
	settings->set_custom_property_info("rendering/quality/shadow_atlas/quadrant_3_subdiv", PropertyInfo(Variant::INT, "rendering/quality/shadow_atlas/quadrant_3_subdiv", PROPERTY_HINT_ENUM, "Disabled,1 Shadow,4 Shadows,16 Shadows,64 Shadows,256 Shadows,1024 Shadows"));
	settings->set_custom_property_info("rendering/quality/shadows/filter_mode", PropertyInfo(Variant::INT, "rendering/quality/shadows/filter_mode", PROPERTY_HINT_ENUM, "Disabled,PCF5,PCF13"));
	settings->set_custom_property_info("rendering/quality/reflections/irradiance_max_size", PropertyInfo(Variant::INT, "rendering/quality/reflections/irradiance_max_size", PROPERTY_HINT_RANGE, "32,2048"));
	settings->set_custom_property_info("rendering/quality/filters/anisotropic_filter_level", PropertyInfo(Variant::INT, "rendering/quality/filters/anisotropic_filter_level", PROPERTY_HINT_RANGE, "1,16,1"));
	settings->set_custom_property_info("rendering/quality/spatial_partitioning/render_tree_balance", PropertyInfo(Variant::REAL, "rendering/quality/spatial_partitioning/render_tree_balance", PROPERTY_HINT_RANGE, "0.0,1.0,0.01"));
	settings->set_custom_property_info("rendering/2d/options/ninepatch_mode", PropertyInfo(Variant::INT, "rendering/2d/options/ninepatch_mode", PROPERTY_HINT_ENUM, "Fixed,Scaling"));
	settings->set_custom_property_info("rendering/2d/opengl/batching_send_null", PropertyInfo(Variant::INT, "rendering/2d/opengl/batching_send_null", PROPERTY_HINT_ENUM, "Default (On),Off,On"));
	settings->set_custom_property_info("rendering/2d/opengl/batching_stream", PropertyInfo(Variant::INT, "rendering/2d/opengl/batching_stream", PROPERTY_HINT_ENUM, "Default (Off),Off,On"));
	settings->set_custom_property_info("rendering/2d/opengl/legacy_orphan_buffers", PropertyInfo(Variant::INT, "rendering/2d/opengl/legacy_orphan_buffers", PROPERTY_HINT_ENUM, "Default (On),Off,On"));
	settings->set_custom_property_info("rendering/2d/opengl/legacy_stream", PropertyInfo(Variant::INT, "rendering/2d/opengl/legacy_stream", PROPERTY_HINT_ENUM, "Default (On),Off,On"));
	settings->set_custom_property_info("rendering/batching/parameters/max_join_item_commands", PropertyInfo(Variant::INT, "rendering/batching/parameters/max_join_item_commands", PROPERTY_HINT_RANGE, "0,65535"));
	settings->set_custom_property_info("rendering/batching/parameters/colored_vertex_format_threshold", PropertyInfo(Variant::REAL, "rendering/batching/parameters/colored_vertex_format_threshold", PROPERTY_HINT_RANGE, "0.0,1.0,0.01"));
	settings->set_custom_property_info("rendering/batching/lights/scissor_area_threshold", PropertyInfo(Variant::REAL, "rendering/batching/lights/scissor_area_threshold", PROPERTY_HINT_RANGE, "0.0,1.0"));
	settings->set_custom_property_info("rendering/batching/lights/max_join_items", PropertyInfo(Variant::INT, "rendering/batching/lights/max_join_items", PROPERTY_HINT_RANGE, "0,512"));
	settings->set_custom_property_info("rendering/batching/parameters/batch_buffer_size", PropertyInfo(Variant::INT, "rendering/batching/parameters/batch_buffer_size", PROPERTY_HINT_RANGE, "1024,65535,1024"));
	settings->set_custom_property_info("rendering/batching/parameters/item_reordering_lookahead", PropertyInfo(Variant::INT, "rendering/batching/parameters/item_reordering_lookahead", PROPERTY_HINT_RANGE, "0,256"));
	settings->set_custom_property_info("rendering/batching/precision/uv_contract_amount", PropertyInfo(Variant::INT, "rendering/batching/precision/uv_contract_amount", PROPERTY_HINT_RANGE, "0,10000"));
}

VisualServer::~VisualServer() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
