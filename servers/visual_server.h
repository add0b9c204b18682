/*
 * Declares the abstract rendering server through which scene code builds and drives what is drawn.
 * Resources are opaque RID handles: a create call hands one out, setters fill it in and link it to
 * other handles, and free() releases it. Materials point at shaders, instances place a base object
 * in a scenario, and viewports join a camera, a scenario and canvases into an image. Most
 * operations are pure virtual and belong to the implementation; the base class keeps the
 * backend-independent work, chiefly turning arrays, planes and polyhedra into packed mesh
 * surfaces. The implementation is brought up with init(), driven by draw() and closed with
 * finish().
 */
#ifndef ZARVO_VISUAL_SERVER_H
#define ZARVO_VISUAL_SERVER_H

#include "core/array.h"
#include "core/color.h"
#include "core/image.h"
#include "core/list.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/convex_mesh_data.h"
#include "core/math/plane.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/object.h"
#include "core/object_id.h"
#include "core/pool_arrays.h"
#include "core/rid.h"
#include "core/variant.h"
#include "core/vector.h"

// The faces of a convex solid: outward planes with their vertex loops, edges, vertices.
typedef ConvexMeshData ConvexPolyhedron;

// The rendering server interface. Everything that renders creates, changes, queries and
// frees server-side objects through it and nothing else. The operations are synchronous
// and made on the main thread; a handle that names no live object of the right kind is
// reported and the operation has no effect (a query then answers its type's empty value).
// Queries are const: they change no server state.
class VisualServer : public Object {
	ZARVO_CLASS(VisualServer, Object);

	// get_singleton() returns this pointer without a check, so code that can run before the server
	// exists or after it has gone must test the result itself.
	static VisualServer *singleton;

	// This flag merely records a choice. It is private, so an implementation or main loop that
	// wants to honour it has to ask is_render_loop_enabled().
	bool render_loop_enabled = true;

	// These handles are private, so an implementation gets at the textures through
	// get_test_texture() and get_white_texture(). They cannot be released from ~VisualServer():
	// free() is pure virtual here, and by the time the base destructor runs the overriding class
	// is already gone.
	RID test_texture;
	RID white_texture;
	RID test_material;

	// Script forms of the operations whose native arguments scripts cannot express.
	Array _texture_debug_usage_bind();
	// The native form fills a List<PropertyInfo> through a pointer, which a script cannot supply,
	// so this one returns the entries as an Array.
	Array _shader_get_param_list_bind(RID p_shader) const;
	Array _mesh_surface_get_skeleton_aabb_bind(RID p_mesh, int p_surface) const;
	// The scenario may be left out here but not in the native instances_cull_aabb(), which has no
	// default for it. The same holds for the ray and convex forms.
	Array _instances_cull_aabb_bind(const AABB &p_aabb, RID p_scenario = RID()) const;
	Array _instances_cull_ray_bind(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario = RID()) const;
	// Scripts pass the planes as an untyped Array, while the native query takes a Vector<Plane>.
	// The elements therefore need converting first, and nothing in this signature guarantees that
	// each one is a plane.
	Array _instances_cull_convex_bind(const Array &p_convex, RID p_scenario = RID()) const;

	// Packs the present slots of p_arrays into buffers already sized from p_stride and the
	// counts; widens r_bone_aabb (vacant boxes first when it arrives empty).
	Error _surface_set_data(const Array &p_arrays, uint32_t p_format, const uint32_t *p_offsets, uint32_t p_stride, PoolVector<uint8_t> &r_vertex_array, int p_vertex_array_len, PoolVector<uint8_t> &r_index_array, int p_index_array_len, AABB &r_aabb, Vector<AABB> &r_bone_aabb);
	// The reverse of _surface_set_data(): unpacks surface bytes into an Array of slots. It is
	// given neither offsets nor stride, so the layout has to follow from p_format and the two
	// lengths. Packing and unpacking must agree on element sizes, slot order and index width, so a
	// change to one needs the matching change in the other.
	Array _get_array_from_surface(uint32_t p_format, const PoolVector<uint8_t> &p_vertex_data, int p_vertex_len, const PoolVector<uint8_t> &p_index_data, int p_index_len) const;

protected:
	static void register_methods();

	// Set by the implementation once its back end can answer: settings declared by this
	// constructor ask the platform about features, which asks this server.
	bool backend_ready = false;

	// A helper for implementations, whose get_test_cube() is pure virtual. The class has no member
	// for the cube, so the caller must keep the returned handle in order to reuse it and later
	// free it.
	RID _make_test_cube();

public:
	// Limits.
	static constexpr int NO_INDEX_ARRAY = -1;
	static constexpr int ARRAY_WEIGHTS_SIZE = 4;
	// Bounds for canvas_item_set_z_index(). With both ends included they span 8193 values, so a
	// table with one entry per z level needs 4096 + 4096 + 1 places, and z is turned into an index
	// by subtracting CANVAS_ITEM_Z_MIN.
	static constexpr int CANVAS_ITEM_Z_MIN = -4096;
	static constexpr int CANVAS_ITEM_Z_MAX = 4096;
	static constexpr int MAX_GLOW_LEVELS = 7;
	static constexpr int MAX_CURSORS = 8;
	// The range of a signed 8-bit integer. material_set_render_priority() takes a plain int, so
	// the type alone does not keep a caller within it.
	static constexpr int MATERIAL_RENDER_PRIORITY_MIN = -128;
	static constexpr int MATERIAL_RENDER_PRIORITY_MAX = 127;

	// Opposite sides sit in pairs that differ only in the lowest bit, so side ^ 1 gives the facing
	// side: 2 (bottom) becomes 3 (top), and 5 (back) becomes 4 (front).
	enum CubeMapSide : int32_t {
		CUBEMAP_LEFT = 0,
		CUBEMAP_RIGHT = 1,
		CUBEMAP_BOTTOM = 2,
		CUBEMAP_TOP = 3,
		CUBEMAP_FRONT = 4,
		CUBEMAP_BACK = 5,
	};

	// The value 1 is not assigned, so these numbers are not a dense range: a loop or a table over
	// texture types has to allow for the gap.
	enum TextureType : int32_t {
		TEXTURE_TYPE_2D = 0,
		TEXTURE_TYPE_CUBEMAP = 2,
		TEXTURE_TYPE_2D_ARRAY = 3,
		TEXTURE_TYPE_3D = 4,
	};

	// Each value is a single bit to be combined with |, apart from the default at the end.
	// Operations take the combination as uint32_t rather than as this enum, because a union of
	// flags is usually not one of the named values.
	enum TextureFlags : int32_t {
		TEXTURE_FLAG_MIPMAPS = 1,
		TEXTURE_FLAG_REPEAT = 2,
		TEXTURE_FLAG_FILTER = 4,
		TEXTURE_FLAG_ANISOTROPIC_FILTER = 8,
		TEXTURE_FLAG_CONVERT_TO_LINEAR = 16,
		TEXTURE_FLAG_MIRRORED_REPEAT = 32,
		TEXTURE_FLAG_USED_FOR_STREAMING = 2048,
		// 7 is 1 + 2 + 4: mipmaps, repeat and filter. texture_allocate() writes the same number
		// out as its default argument, so the two have to change together.
		TEXTURE_FLAGS_DEFAULT = 7,
	};

	enum ShaderMode : int32_t {
		SHADER_SPATIAL = 0,
		SHADER_CANVAS_ITEM = 1,
		SHADER_PARTICLES = 2,
		SHADER_MAX = 3,
	};

	// A slot number is also a bit position. Slot i is marked present by format bit 1 << i and
	// compressed by bit 1 << (i + ARRAY_MAX). For ARRAY_TEX_UV, slot 4, that gives 16 and 1 << 13
	// = 8192, the values in SurfaceFormatBits. Slots 0 to 7 hold per-vertex data and count towards
	// the stride, while ARRAY_INDEX goes into a buffer of its own. Inserting or reordering a slot
	// therefore shifts both groups of bits.
	enum SurfaceArrayIndex : int32_t {
		ARRAY_VERTEX = 0,
		ARRAY_NORMAL = 1,
		ARRAY_TANGENT = 2,
		ARRAY_COLOR = 3,
		ARRAY_TEX_UV = 4,
		ARRAY_TEX_UV2 = 5,
		ARRAY_BONES = 6,
		ARRAY_WEIGHTS = 7,
		ARRAY_INDEX = 8,
		ARRAY_MAX = 9,
	};

	// One 32-bit word describes a surface's layout: bits 0 to 8 say which slots are present, bits
	// 9 to 17 which of them are compressed, and bits 18 and 19 alter the vertex and bone elements.
	// Sizes and offsets are computed from this word, so packed bytes can only be read with the
	// same format they were written with.
	enum SurfaceFormatBits : int32_t {
		ARRAY_FORMAT_VERTEX = 1,
		ARRAY_FORMAT_NORMAL = 2,
		ARRAY_FORMAT_TANGENT = 4,
		ARRAY_FORMAT_COLOR = 8,
		ARRAY_FORMAT_TEX_UV = 16,
		ARRAY_FORMAT_TEX_UV2 = 32,
		ARRAY_FORMAT_BONES = 64,
		ARRAY_FORMAT_WEIGHTS = 128,
		ARRAY_FORMAT_INDEX = 256,
		ARRAY_COMPRESS_VERTEX = 512,
		ARRAY_COMPRESS_NORMAL = 1024,
		ARRAY_COMPRESS_TANGENT = 2048,
		ARRAY_COMPRESS_COLOR = 4096,
		ARRAY_COMPRESS_TEX_UV = 8192,
		ARRAY_COMPRESS_TEX_UV2 = 16384,
		ARRAY_COMPRESS_BONES = 32768,
		ARRAY_COMPRESS_WEIGHTS = 65536,
		ARRAY_COMPRESS_INDEX = 131072,
		ARRAY_FLAG_USE_2D_VERTICES = 262144,
		ARRAY_FLAG_USE_16_BIT_BONES = 524288,
		// 97280 is 1024 + 2048 + 4096 + 8192 + 16384 + 65536: normals, tangents, colors, both UV
		// sets and weights. Positions, bones and indices are left out and stay uncompressed unless
		// a caller adds their bits.
		ARRAY_COMPRESS_DEFAULT = 97280,
	};

	// The numbering is the server's own. OpenGL has the line loop at 2 and the line strip at 3,
	// the other way round from here, so a back end has to translate these values instead of
	// casting them.
	enum PrimitiveType : int32_t {
		PRIMITIVE_POINTS = 0,
		PRIMITIVE_LINES = 1,
		PRIMITIVE_LINE_STRIP = 2,
		PRIMITIVE_LINE_LOOP = 3,
		PRIMITIVE_TRIANGLES = 4,
		PRIMITIVE_TRIANGLE_STRIP = 5,
		PRIMITIVE_TRIANGLE_FAN = 6,
		PRIMITIVE_MAX = 7,
	};

	enum BlendShapeMode : int32_t {
		BLEND_SHAPE_MODE_NORMALIZED = 0,
		BLEND_SHAPE_MODE_RELATIVE = 1,
	};

	enum LightType : int32_t {
		LIGHT_DIRECTIONAL = 0,
		LIGHT_OMNI = 1,
		LIGHT_SPOT = 2,
	};

	enum LightParam : int32_t {
		LIGHT_PARAM_ENERGY = 0,
		LIGHT_PARAM_INDIRECT_ENERGY = 1,
		LIGHT_PARAM_SPECULAR = 2,
		LIGHT_PARAM_RANGE = 3,
		LIGHT_PARAM_ATTENUATION = 4,
		LIGHT_PARAM_SPOT_ANGLE = 5,
		LIGHT_PARAM_SPOT_ATTENUATION = 6,
		LIGHT_PARAM_CONTACT_SHADOW_SIZE = 7,
		LIGHT_PARAM_SHADOW_MAX_DISTANCE = 8,
		// Four shadow splits have three boundaries between them, hence three offsets. With two
		// splits there is a single boundary, and an orthogonal shadow has none.
		LIGHT_PARAM_SHADOW_SPLIT_1_OFFSET = 9,
		LIGHT_PARAM_SHADOW_SPLIT_2_OFFSET = 10,
		LIGHT_PARAM_SHADOW_SPLIT_3_OFFSET = 11,
		LIGHT_PARAM_SHADOW_NORMAL_BIAS = 12,
		LIGHT_PARAM_SHADOW_BIAS = 13,
		LIGHT_PARAM_SHADOW_BIAS_SPLIT_SCALE = 14,
		// The number of parameters above it, usable as an array size. It is not itself a
		// parameter, so an index check must be p_param < LIGHT_PARAM_MAX. A new parameter belongs
		// before it, and this value then has to grow by one because it is written out by hand.
		LIGHT_PARAM_MAX = 15,
	};

	enum LightBakeMode : int32_t {
		LIGHT_BAKE_DISABLED = 0,
		LIGHT_BAKE_INDIRECT = 1,
		LIGHT_BAKE_ALL = 2,
	};

	enum LightOmniShadowMode : int32_t {
		LIGHT_OMNI_SHADOW_DUAL_PARABOLOID = 0,
		LIGHT_OMNI_SHADOW_CUBE = 1,
	};

	enum LightOmniShadowDetail : int32_t {
		LIGHT_OMNI_SHADOW_DETAIL_VERTICAL = 0,
		LIGHT_OMNI_SHADOW_DETAIL_HORIZONTAL = 1,
	};

	// The number of shadow splits is 1 << value: 0 gives one, 1 gives two and 2 gives four.
	enum LightDirectionalShadowMode : int32_t {
		LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL = 0,
		LIGHT_DIRECTIONAL_SHADOW_PARALLEL_2_SPLITS = 1,
		LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS = 2,
	};

	enum LightDirectionalShadowDepthRangeMode : int32_t {
		LIGHT_DIRECTIONAL_SHADOW_DEPTH_RANGE_STABLE = 0,
		LIGHT_DIRECTIONAL_SHADOW_DEPTH_RANGE_OPTIMIZED = 1,
	};

	enum ViewportUpdateMode : int32_t {
		VIEWPORT_UPDATE_DISABLED = 0,
		VIEWPORT_UPDATE_ONCE = 1,
		VIEWPORT_UPDATE_WHEN_VISIBLE = 2,
		VIEWPORT_UPDATE_ALWAYS = 3,
	};

	enum ViewportClearMode : int32_t {
		VIEWPORT_CLEAR_ALWAYS = 0,
		VIEWPORT_CLEAR_NEVER = 1,
		VIEWPORT_CLEAR_ONLY_NEXT_FRAME = 2,
	};

	// From 0 to 4 the sample count is 1 << value, so 3 means 8 samples. The two EXT modes break
	// that pattern: 5 stands for 2 samples and 6 for 4, so they need separate handling before any
	// shift.
	enum ViewportMSAA : int32_t {
		VIEWPORT_MSAA_DISABLED = 0,
		VIEWPORT_MSAA_2X = 1,
		VIEWPORT_MSAA_4X = 2,
		VIEWPORT_MSAA_8X = 3,
		VIEWPORT_MSAA_16X = 4,
		VIEWPORT_MSAA_EXT_2X = 5,
		VIEWPORT_MSAA_EXT_4X = 6,
	};

	enum ViewportUsage : int32_t {
		VIEWPORT_USAGE_2D = 0,
		VIEWPORT_USAGE_2D_NO_SAMPLING = 1,
		VIEWPORT_USAGE_3D = 2,
		VIEWPORT_USAGE_3D_NO_EFFECTS = 3,
	};

	// These counters have the same order and numbers as the first eight of RenderInfo. The
	// difference is scope: viewport_get_render_info() answers for one viewport, get_render_info()
	// for the server.
	enum ViewportRenderInfo : int32_t {
		VIEWPORT_RENDER_INFO_OBJECTS_IN_FRAME = 0,
		VIEWPORT_RENDER_INFO_VERTICES_IN_FRAME = 1,
		VIEWPORT_RENDER_INFO_MATERIAL_CHANGES_IN_FRAME = 2,
		VIEWPORT_RENDER_INFO_SHADER_CHANGES_IN_FRAME = 3,
		VIEWPORT_RENDER_INFO_SURFACE_CHANGES_IN_FRAME = 4,
		VIEWPORT_RENDER_INFO_DRAW_CALLS_IN_FRAME = 5,
		VIEWPORT_RENDER_INFO_2D_ITEMS_IN_FRAME = 6,
		VIEWPORT_RENDER_INFO_2D_DRAW_CALLS_IN_FRAME = 7,
		VIEWPORT_RENDER_INFO_MAX = 8,
	};

	enum ViewportDebugDraw : int32_t {
		VIEWPORT_DEBUG_DRAW_DISABLED = 0,
		VIEWPORT_DEBUG_DRAW_UNSHADED = 1,
		VIEWPORT_DEBUG_DRAW_OVERDRAW = 2,
		VIEWPORT_DEBUG_DRAW_WIREFRAME = 3,
	};

	// Not interchangeable with ViewportDebugDraw, although the choices look alike. Wireframe is 1
	// here and 3 there, while the unlit mode is 3 here and 1 there; just disabled and overdraw
	// agree. A cast between the two would silently swap modes.
	enum ScenarioDebugMode : int32_t {
		SCENARIO_DEBUG_DISABLED = 0,
		SCENARIO_DEBUG_WIREFRAME = 1,
		SCENARIO_DEBUG_OVERDRAW = 2,
		SCENARIO_DEBUG_SHADELESS = 3,
	};

	enum InstanceKind : int32_t {
		INSTANCE_NONE = 0,
		INSTANCE_MESH = 1,
		INSTANCE_MULTIMESH = 2,
		INSTANCE_IMMEDIATE = 3,
		INSTANCE_PARTICLES = 4,
		INSTANCE_LIGHT = 5,
		INSTANCE_REFLECTION_PROBE = 6,
		INSTANCE_GI_PROBE = 7,
		INSTANCE_LIGHTMAP_CAPTURE = 8,
		INSTANCE_MAX = 9,
		// A set of kinds, not a kind, and so outside the range that INSTANCE_MAX closes. 30 is 2 +
		// 4 + 8 + 16, the bits 1 << 1 to 1 << 4: mesh, multimesh, immediate and particles. Test it
		// with (1 << kind) & INSTANCE_GEOMETRY_MASK; a light gives 1 << 5 = 32, which does not
		// match. A new geometry kind has to be added to the mask as well.
		INSTANCE_GEOMETRY_MASK = 30,
	};

	// Despite the name these are positions, not bits: the first is 0 and would vanish in an OR.
	// instance_geometry_set_flag() accordingly takes one flag and its state per call.
	enum InstanceFlags : int32_t {
		INSTANCE_FLAG_USE_BAKED_LIGHT = 0,
		INSTANCE_FLAG_DRAW_NEXT_FRAME_IF_VISIBLE = 1,
		INSTANCE_FLAG_MAX = 2,
	};

	enum ShadowCastingSetting : int32_t {
		SHADOW_CASTING_SETTING_OFF = 0,
		SHADOW_CASTING_SETTING_ON = 1,
		SHADOW_CASTING_SETTING_DOUBLE_SIDED = 2,
		SHADOW_CASTING_SETTING_SHADOWS_ONLY = 3,
	};

	enum NinePatchAxisMode : int32_t {
		NINE_PATCH_STRETCH = 0,
		NINE_PATCH_TILE = 1,
		NINE_PATCH_TILE_FIT = 2,
	};

	enum CanvasLightMode : int32_t {
		CANVAS_LIGHT_MODE_ADD = 0,
		CANVAS_LIGHT_MODE_SUB = 1,
		CANVAS_LIGHT_MODE_MIX = 2,
		CANVAS_LIGHT_MODE_MASK = 3,
	};

	enum CanvasLightShadowFilter : int32_t {
		CANVAS_LIGHT_FILTER_NONE = 0,
		CANVAS_LIGHT_FILTER_PCF3 = 1,
		CANVAS_LIGHT_FILTER_PCF5 = 2,
		CANVAS_LIGHT_FILTER_PCF7 = 3,
		CANVAS_LIGHT_FILTER_PCF9 = 4,
		CANVAS_LIGHT_FILTER_PCF13 = 5,
	};

	enum CanvasOccluderPolygonCullMode : int32_t {
		CANVAS_OCCLUDER_POLYGON_CULL_DISABLED = 0,
		CANVAS_OCCLUDER_POLYGON_CULL_CLOCKWISE = 1,
		CANVAS_OCCLUDER_POLYGON_CULL_COUNTER_CLOCKWISE = 2,
	};

	// Values 0 to 7 count work in a frame, and 8 to 11 report memory. Both kinds come back through
	// the same 64-bit result of get_render_info(), so the unit depends on the value asked for.
	enum RenderInfo : int32_t {
		INFO_OBJECTS_IN_FRAME = 0,
		INFO_VERTICES_IN_FRAME = 1,
		INFO_MATERIAL_CHANGES_IN_FRAME = 2,
		INFO_SHADER_CHANGES_IN_FRAME = 3,
		INFO_SURFACE_CHANGES_IN_FRAME = 4,
		INFO_DRAW_CALLS_IN_FRAME = 5,
		INFO_2D_ITEMS_IN_FRAME = 6,
		INFO_2D_DRAW_CALLS_IN_FRAME = 7,
		INFO_USAGE_VIDEO_MEM_TOTAL = 8,
		INFO_VIDEO_MEM_USED = 9,
		INFO_TEXTURE_MEM_USED = 10,
		INFO_VERTEX_MEM_USED = 11,
	};

	enum Features : int32_t {
		FEATURE_SHADERS = 0,
		FEATURE_MULTITHREADED = 1,
	};

	enum MultimeshTransformFormat : int32_t {
		MULTIMESH_TRANSFORM_2D = 0,
		MULTIMESH_TRANSFORM_3D = 1,
	};

	enum MultimeshColorFormat : int32_t {
		MULTIMESH_COLOR_NONE = 0,
		MULTIMESH_COLOR_8BIT = 1,
		MULTIMESH_COLOR_FLOAT = 2,
	};

	// The values mirror MultimeshColorFormat, but the separate type matters: multimesh_allocate()
	// takes both in a row, and C++ does not convert one enum to another implicitly, so swapped
	// arguments fail to compile.
	enum MultimeshCustomDataFormat : int32_t {
		MULTIMESH_CUSTOM_DATA_NONE = 0,
		MULTIMESH_CUSTOM_DATA_8BIT = 1,
		MULTIMESH_CUSTOM_DATA_FLOAT = 2,
	};

	enum ReflectionProbeUpdateMode : int32_t {
		REFLECTION_PROBE_UPDATE_ONCE = 0,
		REFLECTION_PROBE_UPDATE_ALWAYS = 1,
	};

	enum ParticlesDrawOrder : int32_t {
		PARTICLES_DRAW_ORDER_INDEX = 0,
		PARTICLES_DRAW_ORDER_LIFETIME = 1,
		PARTICLES_DRAW_ORDER_VIEW_DEPTH = 2,
	};

	enum EnvironmentBG : int32_t {
		ENV_BG_CLEAR_COLOR = 0,
		ENV_BG_COLOR = 1,
		ENV_BG_SKY = 2,
		ENV_BG_COLOR_SKY = 3,
		ENV_BG_CANVAS = 4,
		ENV_BG_KEEP = 5,
		ENV_BG_MAX = 7,
	};

	enum EnvironmentDOFBlurQuality : int32_t {
		ENV_DOF_BLUR_QUALITY_LOW = 0,
		ENV_DOF_BLUR_QUALITY_MEDIUM = 1,
		ENV_DOF_BLUR_QUALITY_HIGH = 2,
	};

	enum EnvironmentGlowBlendMode : int32_t {
		GLOW_BLEND_MODE_ADDITIVE = 0,
		GLOW_BLEND_MODE_SCREEN = 1,
		GLOW_BLEND_MODE_SOFTLIGHT = 2,
		GLOW_BLEND_MODE_REPLACE = 3,
	};

	enum EnvironmentToneMapper : int32_t {
		ENV_TONE_MAPPER_LINEAR = 0,
		ENV_TONE_MAPPER_REINHARD = 1,
		ENV_TONE_MAPPER_FILMIC = 2,
		ENV_TONE_MAPPER_ACES = 3,
	};

	enum EnvironmentSSAOQuality : int32_t {
		ENV_SSAO_QUALITY_LOW = 0,
		ENV_SSAO_QUALITY_MEDIUM = 1,
		ENV_SSAO_QUALITY_HIGH = 2,
	};

	enum EnvironmentSSAOBlur : int32_t {
		ENV_SSAO_BLUR_DISABLED = 0,
		ENV_SSAO_BLUR_1x1 = 1,
		ENV_SSAO_BLUR_2x2 = 2,
		ENV_SSAO_BLUR_3x3 = 3,
	};

	// One texture the server holds, for the usage report.
	struct TextureInfo {
		RID texture;
		uint32_t width = 0;
		uint32_t height = 0;
		uint32_t depth = 0;
		Image::Format format = Image::FORMAT_L8;
		int bytes = 0;
		String path;
	};

	static VisualServer *get_singleton() { return singleton; }
	// Code that can run while the server is still being constructed should check this before
	// asking has_feature() or has_os_feature(). Inside VisualServer() those are still pure
	// virtual, and a virtual call to them at that stage is undefined behavior.
	bool is_backend_ready() const { return backend_ready; }

	// The bytes one vertex takes in slot p_slot (below ARRAY_INDEX) under p_format.
	static uint32_t get_surface_element_size(int p_slot, uint32_t p_format);
	// The bytes of one vertex: the element sizes of the present slots below ARRAY_INDEX.
	static uint32_t get_surface_stride(uint32_t p_format);
	// 16-bit indices reach every vertex of a surface up to 65535 vertices.
	static uint32_t get_surface_index_size(int p_vertex_count) { return p_vertex_count <= 65535 ? 2 : 4; }

	// Yields just a handle. Size, format and type arrive with texture_allocate(), so that call
	// comes between this one and texture_set_data().
	virtual RID texture_create() = 0;
	// Default arguments are chosen by the static type of the pointer, not by the override that
	// runs. An implementation that repeats this default with another value would behave
	// differently when called directly than when called through VisualServer; the same goes for
	// the other virtual operations with defaults.
	virtual void texture_allocate(RID p_texture, int p_width, int p_height, int p_depth, Image::Format p_format, TextureType p_type, uint32_t p_flags = 7) = 0;
	virtual void texture_set_data(RID p_texture, const Ref<Image> &p_image, int p_layer = 0) = 0;
	// Copies the source rectangle of p_image to a position in one mip level and one layer. The
	// destination has no size of its own: it is p_src_w by p_src_h, counted in texels of the
	// chosen mip level, so the same rectangle covers a larger share of a smaller level.
	virtual void texture_set_data_partial(RID p_texture, const Ref<Image> &p_image, int p_src_x, int p_src_y, int p_src_w, int p_src_h, int p_dst_x, int p_dst_y, int p_dst_mip, int p_layer = 0) = 0;
	virtual Ref<Image> texture_get_data(RID p_texture, int p_layer = 0) const = 0;
	virtual void texture_set_flags(RID p_texture, uint32_t p_flags) = 0;
	virtual uint32_t texture_get_flags(RID p_texture) const = 0;
	virtual Image::Format texture_get_format(RID p_texture) const = 0;
	virtual TextureType texture_get_type(RID p_texture) const = 0;
	virtual uint32_t texture_get_texid(RID p_texture) const = 0;
	virtual uint32_t texture_get_width(RID p_texture) const = 0;
	virtual uint32_t texture_get_height(RID p_texture) const = 0;
	virtual uint32_t texture_get_depth(RID p_texture) const = 0;
	virtual void texture_set_size_override(RID p_texture, int p_width, int p_height, int p_depth) = 0;
	virtual void texture_bind(RID p_texture, uint32_t p_unit) = 0;
	virtual void texture_set_path(RID p_texture, const String &p_path) = 0;
	virtual String texture_get_path(RID p_texture) const = 0;
	// Takes no handle, so this is a server-wide mode and not a property of one texture.
	// textures_keep_original() works in the same way, which makes the moment of the call matter
	// relative to the uploads around it.
	virtual void texture_set_shrink_all_x2_on_set_data(bool p_enable) = 0;
	virtual void texture_debug_usage(List<TextureInfo> *r_info) = 0;
	virtual void textures_keep_original(bool p_enable) = 0;
	// The proxy comes first and the texture it stands for second. Both are plain RIDs, so the
	// compiler does not notice swapped arguments.
	virtual void texture_set_proxy(RID p_proxy, RID p_base) = 0;
	virtual void texture_set_animated(RID p_texture, bool p_enable) = 0;
	virtual RID sky_create() = 0;
	virtual void sky_set_texture(RID p_sky, RID p_cube_map, int p_radiance_size) = 0;
	// No operation in this interface takes a ShaderMode, neither here nor in shader_set_code().
	// The source text is what tells the server which kind of shader it holds.
	virtual RID shader_create() = 0;
	virtual void shader_set_code(RID p_shader, const String &p_code) = 0;
	virtual String shader_get_code(RID p_shader) const = 0;
	// The caller owns the list and passes it in to be filled, and so it must outlive the call.
	// shader_get_custom_defines() and texture_debug_usage() use the same convention.
	virtual void shader_get_param_list(RID p_shader, List<PropertyInfo> *r_params) const = 0;
	virtual void shader_set_default_texture_param(RID p_shader, const StringName &p_name, RID p_texture) = 0;
	virtual RID shader_get_default_texture_param(RID p_shader, const StringName &p_name) const = 0;
	virtual void shader_add_custom_define(RID p_shader, const String &p_define) = 0;
	virtual void shader_get_custom_defines(RID p_shader, List<String> *r_defines) const = 0;
	// A define has no handle or index. It is identified by its text, so the caller has to pass the
	// same string that was given to shader_add_custom_define().
	virtual void shader_remove_custom_define(RID p_shader, const String &p_define) = 0;
	virtual RID material_create() = 0;
	virtual void material_set_shader(RID p_material, RID p_shader) = 0;
	virtual RID material_get_shader(RID p_material) const = 0;
	virtual void material_set_param(RID p_material, const StringName &p_parameter, const Variant &p_value) = 0;
	virtual Variant material_get_param(RID p_material, const StringName &p_parameter) const = 0;
	virtual Variant material_get_param_default(RID p_material, const StringName &p_parameter) const = 0;
	virtual void material_set_render_priority(RID p_material, int p_priority) = 0;
	virtual void material_set_line_width(RID p_material, float p_width) = 0;
	// The next material can have a next pass of its own, so the passes form a chain of handles. A
	// caller that builds such chains should keep them from leading back to an earlier material.
	virtual void material_set_next_pass(RID p_material, RID p_next_material) = 0;
	virtual RID mesh_create() = 0;
	// Vertex elements depend on p_format alone. The vertex count is needed for the index slot,
	// whose element is 2 or 4 bytes wide depending on how many vertices must be reachable.
	virtual uint32_t mesh_surface_get_format_offset(uint32_t p_format, int p_vertex_count, int p_index_count, int p_array_index) const;
	virtual uint32_t mesh_surface_get_format_stride(uint32_t p_format, int p_vertex_count, int p_index_count) const;
	// Writes through a bare pointer that carries no length, so the caller has to provide enough
	// room. An array of ARRAY_MAX entries, indexed by SurfaceArrayIndex, has a place for every
	// slot.
	virtual uint32_t mesh_surface_make_offsets_from_format(uint32_t p_format, int p_vertex_count, int p_index_count, uint32_t *r_offsets) const;
	// The convenient way to add a surface: p_arrays holds one entry per SurfaceArrayIndex slot,
	// and the base class packs them before the implementation sees any bytes. The default 97280 is
	// ARRAY_COMPRESS_DEFAULT written out. It has none of the ARRAY_FORMAT bits set, so which slots
	// are present has to be found from p_arrays itself.
	virtual void mesh_add_surface_from_arrays(RID p_mesh, PrimitiveType p_primitive, const Array &p_arrays, const Array &p_blend_shapes = Array(), uint32_t p_compress_format = 97280);
	// The raw form, which expects data already packed to p_format. The two lengths count vertices
	// and indices, not bytes. With 24 vertices and 36 indices, get_surface_index_size(24) is 2 and
	// the index buffer takes 72 bytes; with 70000 vertices each index takes 4 bytes, and the same
	// 36 need 144.
	virtual void mesh_add_surface(RID p_mesh, uint32_t p_format, PrimitiveType p_primitive, const PoolByteArray &p_array, int p_array_len, const PoolByteArray &p_index_array, int p_index_array_len, const AABB &p_aabb, const Vector<PoolVector<uint8_t>> &p_blend_shapes, const Vector<AABB> &p_bone_aabbs) = 0;
	virtual void mesh_set_blend_shape_count(RID p_mesh, int p_amount) = 0;
	virtual int mesh_get_blend_shape_count(RID p_mesh) const = 0;
	virtual void mesh_set_blend_shape_mode(RID p_mesh, BlendShapeMode p_mode) = 0;
	virtual BlendShapeMode mesh_get_blend_shape_mode(RID p_mesh) const = 0;
	// Overwrites packed bytes in place, so the caller has to know the surface's layout. The
	// element of slot s in vertex v starts at v * stride + offsets[s], with both taken from
	// mesh_surface_make_offsets_from_format() or its siblings for the surface's own format. The
	// size of the region is the size of p_data.
	virtual void mesh_surface_update_region(RID p_mesh, int p_surface, int p_offset, const PoolByteArray &p_data) = 0;
	virtual void mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material) = 0;
	virtual RID mesh_surface_get_material(RID p_mesh, int p_surface) const = 0;
	virtual int mesh_surface_get_array_len(RID p_mesh, int p_surface) const = 0;
	virtual int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) const = 0;
	virtual PoolByteArray mesh_surface_get_array(RID p_mesh, int p_surface) const = 0;
	virtual PoolByteArray mesh_surface_get_index_array(RID p_mesh, int p_surface) const = 0;
	// Has a body in the base class, so an implementation need only supply the raw queries for
	// bytes, lengths and format. The result uses the same slot order as the p_arrays of
	// mesh_add_surface_from_arrays().
	virtual Array mesh_surface_get_arrays(RID p_mesh, int p_surface) const;
	virtual Array mesh_surface_get_blend_shape_arrays(RID p_mesh, int p_surface) const;
	virtual uint32_t mesh_surface_get_format(RID p_mesh, int p_surface) const = 0;
	virtual PrimitiveType mesh_surface_get_primitive_type(RID p_mesh, int p_surface) const = 0;
	virtual AABB mesh_surface_get_aabb(RID p_mesh, int p_surface) const = 0;
	virtual Vector<PoolVector<uint8_t>> mesh_surface_get_blend_shapes(RID p_mesh, int p_surface) const = 0;
	virtual Vector<AABB> mesh_surface_get_skeleton_aabb(RID p_mesh, int p_surface) const = 0;
	virtual void mesh_remove_surface(RID p_mesh, int p_index) = 0;
	virtual int mesh_get_surface_count(RID p_mesh) const = 0;
	virtual void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) = 0;
	virtual AABB mesh_get_custom_aabb(RID p_mesh) const = 0;
	virtual void mesh_clear(RID p_mesh) = 0;
	virtual RID multimesh_create() = 0;
	// Settles the instance count and the per-instance layout together. The later instance setters
	// carry an index but no format, so they depend on this call having been made, and p_index has
	// to stay below p_instances.
	virtual void multimesh_allocate(RID p_multimesh, int p_instances, MultimeshTransformFormat p_transform_format, MultimeshColorFormat p_color_format, MultimeshCustomDataFormat p_custom_data_format = MULTIMESH_CUSTOM_DATA_NONE) = 0;
	virtual int multimesh_get_instance_count(RID p_multimesh) const = 0;
	virtual void multimesh_set_mesh(RID p_multimesh, RID p_mesh) = 0;
	virtual void multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) = 0;
	virtual void multimesh_instance_set_transform_2d(RID p_multimesh, int p_index, const Transform2D &p_transform) = 0;
	virtual void multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) = 0;
	// Color serves here as a carrier for four free numbers. The precision they keep depends on the
	// custom data format given to multimesh_allocate().
	virtual void multimesh_instance_set_custom_data(RID p_multimesh, int p_index, const Color &p_custom_data) = 0;
	virtual RID multimesh_get_mesh(RID p_multimesh) const = 0;
	virtual AABB multimesh_get_aabb(RID p_multimesh) const = 0;
	virtual Transform multimesh_instance_get_transform(RID p_multimesh, int p_index) const = 0;
	virtual Transform2D multimesh_instance_get_transform_2d(RID p_multimesh, int p_index) const = 0;
	virtual Color multimesh_instance_get_color(RID p_multimesh, int p_index) const = 0;
	virtual Color multimesh_instance_get_custom_data(RID p_multimesh, int p_index) const = 0;
	// One flat run of floats for all instances. Nothing in the call describes its layout, so the
	// array has to be built to match the formats and count given to multimesh_allocate().
	virtual void multimesh_set_as_bulk_array(RID p_multimesh, const PoolRealArray &p_array) = 0;
	virtual void multimesh_set_visible_instances(RID p_multimesh, int p_visible) = 0;
	virtual int multimesh_get_visible_instances(RID p_multimesh) const = 0;
	virtual RID immediate_create() = 0;
	// Opens a run of vertices that share one primitive type and one texture, closed by
	// immediate_end(). The calls in between name no vertex index, so the geometry depends entirely
	// on their order.
	virtual void immediate_begin(RID p_immediate, PrimitiveType p_primitive, RID p_texture = RID()) = 0;
	virtual void immediate_vertex(RID p_immediate, const Vector3 &p_vertex) = 0;
	// Not pure, unlike immediate_vertex(): an implementation that supplies just the 3D form still
	// offers this one.
	virtual void immediate_vertex_2d(RID p_immediate, const Vector2 &p_vertex);
	virtual void immediate_normal(RID p_immediate, const Vector3 &p_normal) = 0;
	// A Plane is used as a holder for four numbers: the tangent direction in its normal and a
	// fourth component in d.
	virtual void immediate_tangent(RID p_immediate, const Plane &p_tangent) = 0;
	virtual void immediate_color(RID p_immediate, const Color &p_color) = 0;
	virtual void immediate_uv(RID p_immediate, const Vector2 &p_uv) = 0;
	virtual void immediate_uv2(RID p_immediate, const Vector2 &p_uv) = 0;
	virtual void immediate_end(RID p_immediate) = 0;
	virtual void immediate_clear(RID p_immediate) = 0;
	virtual void immediate_set_material(RID p_immediate, RID p_material) = 0;
	virtual RID immediate_get_material(RID p_immediate) const = 0;
	virtual RID skeleton_create() = 0;
	// p_is_2d decides which kind of bone transform the skeleton stores, so it also decides which
	// pair of accessors fits it: skeleton_bone_set_transform() and its getter, or the _2d
	// versions.
	virtual void skeleton_allocate(RID p_skeleton, int p_bones, bool p_is_2d = false) = 0;
	virtual int skeleton_get_bone_count(RID p_skeleton) const = 0;
	virtual void skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) = 0;
	virtual Transform skeleton_bone_get_transform(RID p_skeleton, int p_bone) const = 0;
	virtual void skeleton_bone_set_transform_2d(RID p_skeleton, int p_bone, const Transform2D &p_transform) = 0;
	virtual Transform2D skeleton_bone_get_transform_2d(RID p_skeleton, int p_bone) const = 0;
	virtual void skeleton_set_base_transform_2d(RID p_skeleton, const Transform2D &p_base_transform) = 0;
	// The kind of a light is fixed by which of the three create calls made it, and no operation
	// here changes it afterwards. The handle does not show the kind in its C++ type, so passing a
	// spot light to a light_directional_ or light_omni_ setter still compiles.
	virtual RID directional_light_create() = 0;
	virtual RID omni_light_create() = 0;
	virtual RID spot_light_create() = 0;
	virtual void light_set_color(RID p_light, const Color &p_color) = 0;
	virtual void light_set_param(RID p_light, LightParam p_param, float p_value) = 0;
	virtual void light_set_shadow(RID p_light, bool p_enabled) = 0;
	virtual void light_set_shadow_color(RID p_light, const Color &p_color) = 0;
	virtual void light_set_projector(RID p_light, RID p_texture) = 0;
	virtual void light_set_negative(RID p_light, bool p_enable) = 0;
	// A mask of 32 layers, to be matched against the bits given to instance_set_layer_mask(). With
	// an instance on layers 1 and 3 (mask 5), a light mask of 4 shares a bit with it and a mask of
	// 2 does not.
	virtual void light_set_cull_mask(RID p_light, uint32_t p_mask) = 0;
	virtual void light_set_reverse_cull_face_mode(RID p_light, bool p_enabled) = 0;
	virtual void light_set_use_gi(RID p_light, bool p_enabled) = 0;
	virtual void light_set_bake_mode(RID p_light, LightBakeMode p_bake_mode) = 0;
	virtual void light_omni_set_shadow_mode(RID p_light, LightOmniShadowMode p_mode) = 0;
	virtual void light_omni_set_shadow_detail(RID p_light, LightOmniShadowDetail p_detail) = 0;
	virtual void light_directional_set_shadow_mode(RID p_light, LightDirectionalShadowMode p_mode) = 0;
	virtual void light_directional_set_blend_splits(RID p_light, bool p_enable) = 0;
	virtual void light_directional_set_shadow_depth_range_mode(RID p_light, LightDirectionalShadowDepthRangeMode p_range_mode) = 0;
	virtual RID reflection_probe_create() = 0;
	virtual void reflection_probe_set_update_mode(RID p_probe, ReflectionProbeUpdateMode p_mode) = 0;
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
	virtual RID gi_probe_create() = 0;
	virtual void gi_probe_set_bounds(RID p_probe, const AABB &p_bounds) = 0;
	virtual AABB gi_probe_get_bounds(RID p_probe) const = 0;
	virtual void gi_probe_set_cell_size(RID p_probe, float p_size) = 0;
	virtual float gi_probe_get_cell_size(RID p_probe) const = 0;
	virtual void gi_probe_set_to_cell_xform(RID p_probe, const Transform &p_xform) = 0;
	virtual Transform gi_probe_get_to_cell_xform(RID p_probe) const = 0;
	// The probe data is an opaque run of integers at this level. It has meaning only together with
	// the bounds, cell size and cell transform set by the neighbouring calls, so these should be
	// replaced as a set.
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
	// The octree arrives as raw bytes with no description of their structure. The subdivision and
	// the cell transform are set separately, and both must belong to the same octree for its cells
	// to be found at the right place.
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
	// Declared without const, like particles_is_inactive() and particles_get_current_aabb(). It
	// cannot be called through a const server, and an implementation may update its own state
	// while answering.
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
	virtual void particles_set_draw_order(RID p_particles, ParticlesDrawOrder p_order) = 0;
	virtual void particles_set_draw_passes(RID p_particles, int p_count) = 0;
	// Addresses a pass by index, so particles_set_draw_passes() should have set a count greater
	// than p_pass beforehand. With a count of 2 the usable indices are 0 and 1.
	virtual void particles_set_draw_pass_mesh(RID p_particles, int p_pass, RID p_mesh) = 0;
	virtual AABB particles_get_current_aabb(RID p_particles) = 0;
	virtual void particles_set_emission_transform(RID p_particles, const Transform &p_transform) = 0;
	virtual RID camera_create() = 0;
	// This call, camera_set_orthogonal() and camera_set_frustum() each describe a complete
	// projection, so a camera is set up with one of them rather than a combination.
	virtual void camera_set_perspective(RID p_camera, float p_fov, float p_z_near, float p_z_far) = 0;
	virtual void camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far) = 0;
	virtual void camera_set_frustum(RID p_camera, float p_size, const Vector2 &p_offset, float p_z_near, float p_z_far) = 0;
	virtual void camera_set_transform(RID p_camera, const Transform &p_transform) = 0;
	virtual void camera_set_cull_mask(RID p_camera, uint32_t p_layers) = 0;
	virtual void camera_set_environment(RID p_camera, RID p_env) = 0;
	virtual void camera_set_use_vertical_aspect(RID p_camera, bool p_enable) = 0;
	virtual RID viewport_create() = 0;
	virtual void viewport_set_use_arvr(RID p_viewport, bool p_use_arvr) = 0;
	virtual void viewport_set_size(RID p_viewport, int p_width, int p_height) = 0;
	virtual void viewport_set_active(RID p_viewport, bool p_active) = 0;
	virtual void viewport_set_parent_viewport(RID p_viewport, RID p_parent_viewport) = 0;
	virtual void viewport_attach_to_screen(RID p_viewport, const Rect2 &p_rect = Rect2(0, 0, 0, 0), int p_screen = 0) = 0;
	virtual void viewport_set_render_direct_to_screen(RID p_viewport, bool p_enabled) = 0;
	virtual void viewport_detach(RID p_viewport) = 0;
	virtual void viewport_set_update_mode(RID p_viewport, ViewportUpdateMode p_update_mode) = 0;
	virtual void viewport_set_vflip(RID p_viewport, bool p_enabled) = 0;
	virtual void viewport_set_clear_mode(RID p_viewport, ViewportClearMode p_clear_mode) = 0;
	virtual RID viewport_get_texture(RID p_viewport) const = 0;
	virtual void viewport_set_hide_scenario(RID p_viewport, bool p_hidden) = 0;
	virtual void viewport_set_hide_canvas(RID p_viewport, bool p_hidden) = 0;
	virtual void viewport_set_disable_environment(RID p_viewport, bool p_disabled) = 0;
	virtual void viewport_set_disable_3d(RID p_viewport, bool p_disabled) = 0;
	virtual void viewport_set_keep_3d_linear(RID p_viewport, bool p_keep_3d_linear) = 0;
	virtual void viewport_attach_camera(RID p_viewport, RID p_camera) = 0;
	virtual void viewport_set_scenario(RID p_viewport, RID p_scenario) = 0;
	virtual void viewport_attach_canvas(RID p_viewport, RID p_canvas) = 0;
	virtual void viewport_remove_canvas(RID p_viewport, RID p_canvas) = 0;
	// The transform belongs to the pair of viewport and canvas, not to the canvas. One canvas can
	// therefore appear in several viewports with a different offset in each, and the canvas has to
	// be attached to the viewport first. viewport_set_canvas_stacking() is keyed by the same pair.
	virtual void viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Transform2D &p_offset) = 0;
	virtual void viewport_set_transparent_background(RID p_viewport, bool p_enabled) = 0;
	virtual void viewport_set_global_canvas_transform(RID p_viewport, const Transform2D &p_transform) = 0;
	virtual void viewport_set_canvas_stacking(RID p_viewport, RID p_canvas, int p_layer, int p_sublayer) = 0;
	virtual void viewport_set_shadow_atlas_size(RID p_viewport, int p_size) = 0;
	virtual void viewport_set_shadow_atlas_quadrant_subdivision(RID p_viewport, int p_quadrant, int p_subdivision) = 0;
	virtual void viewport_set_msaa(RID p_viewport, ViewportMSAA p_msaa) = 0;
	virtual void viewport_set_use_fxaa(RID p_viewport, bool p_fxaa) = 0;
	virtual void viewport_set_use_debanding(RID p_viewport, bool p_debanding) = 0;
	virtual void viewport_set_hdr(RID p_viewport, bool p_enabled) = 0;
	virtual void viewport_set_usage(RID p_viewport, ViewportUsage p_usage) = 0;
	// Not const, so it is one of the queries that need a mutable server. The result is an int,
	// while the server-wide get_render_info() answers in 64 bits.
	virtual int viewport_get_render_info(RID p_viewport, ViewportRenderInfo p_info) = 0;
	virtual void viewport_set_debug_draw(RID p_viewport, ViewportDebugDraw p_draw) = 0;
	virtual RID environment_create() = 0;
	// Environments have setters but no getters in this interface. Whoever edits one must keep its
	// values on the calling side.
	virtual void environment_set_background(RID p_env, EnvironmentBG p_bg) = 0;
	virtual void environment_set_sky(RID p_env, RID p_sky) = 0;
	virtual void environment_set_sky_custom_fov(RID p_env, float p_fov) = 0;
	virtual void environment_set_sky_orientation(RID p_env, const Basis &p_orientation) = 0;
	virtual void environment_set_bg_color(RID p_env, const Color &p_color) = 0;
	virtual void environment_set_bg_energy(RID p_env, float p_energy) = 0;
	virtual void environment_set_canvas_max_layer(RID p_env, int p_max_layer) = 0;
	virtual void environment_set_ambient_light(RID p_env, const Color &p_color, float p_energy = 1.0f, float p_sky_contribution = 0.0f) = 0;
	virtual void environment_set_camera_feed_id(RID p_env, int p_camera_feed_id) = 0;
	virtual void environment_set_dof_blur_near(RID p_env, bool p_enable, float p_distance, float p_transition, float p_amount, EnvironmentDOFBlurQuality p_quality) = 0;
	virtual void environment_set_dof_blur_far(RID p_env, bool p_enable, float p_distance, float p_transition, float p_amount, EnvironmentDOFBlurQuality p_quality) = 0;
	// Replaces the whole glow setup at once. There is no call for a single field, so to change the
	// bloom threshold alone a caller must pass all the other current values again. p_level_flags
	// packs the on/off state of the glow levels into one int; seven levels (MAX_GLOW_LEVELS) need
	// seven bits, so all of them together are 127.
	virtual void environment_set_glow(RID p_env, bool p_enable, int p_level_flags, float p_intensity, float p_strength, float p_bloom_threshold, EnvironmentGlowBlendMode p_blend_mode, float p_hdr_bleed_threshold, float p_hdr_bleed_scale, float p_hdr_luminance_cap, bool p_bicubic_upscale) = 0;
	virtual void environment_set_tonemap(RID p_env, EnvironmentToneMapper p_tone_mapper, float p_exposure, float p_white, bool p_auto_exposure, float p_min_luminance, float p_max_luminance, float p_auto_exposure_speed, float p_auto_exposure_grey) = 0;
	virtual void environment_set_adjustment(RID p_env, bool p_enable, float p_brightness, float p_contrast, float p_saturation, RID p_color_correction) = 0;
	virtual void environment_set_ssr(RID p_env, bool p_enable, int p_max_steps, float p_fade_in, float p_fade_out, float p_depth_tolerance, bool p_roughness) = 0;
	virtual void environment_set_ssao(RID p_env, bool p_enable, float p_radius, float p_intensity, float p_radius2, float p_intensity2, float p_bias, float p_light_affect, float p_ao_channel_affect, const Color &p_color, EnvironmentSSAOQuality p_quality, EnvironmentSSAOBlur p_blur, float p_edge_sharpness) = 0;
	virtual void environment_set_fog(RID p_env, bool p_enable, const Color &p_color, const Color &p_sun_color, float p_sun_amount) = 0;
	virtual void environment_set_fog_depth(RID p_env, bool p_enable, float p_depth_begin, float p_depth_end, float p_depth_curve, bool p_transmit, float p_transmit_curve) = 0;
	virtual void environment_set_fog_height(RID p_env, bool p_enable, float p_min_height, float p_max_height, float p_height_curve) = 0;
	virtual RID scenario_create() = 0;
	virtual void scenario_set_debug(RID p_scenario, ScenarioDebugMode p_debug_mode) = 0;
	virtual void scenario_set_environment(RID p_scenario, RID p_environment) = 0;
	virtual void scenario_set_reflection_atlas_size(RID p_scenario, int p_size, int p_subdiv) = 0;
	virtual void scenario_set_fallback_environment(RID p_scenario, RID p_environment) = 0;
	// Shorthand for creating an instance with its base and scenario already chosen, steps that
	// otherwise take instance_create(), instance_set_base() and instance_set_scenario(). The base
	// comes first; both are RIDs, so a swapped pair compiles and is noticed only at run time.
	virtual RID instance_create2(RID p_base, RID p_scenario);
	virtual RID instance_create() = 0;
	virtual void instance_set_base(RID p_instance, RID p_base) = 0;
	virtual void instance_set_scenario(RID p_instance, RID p_scenario) = 0;
	virtual void instance_set_layer_mask(RID p_instance, uint32_t p_mask) = 0;
	virtual void instance_set_transform(RID p_instance, const Transform &p_transform) = 0;
	// Ties the server-side instance to an engine object. The instances_cull_ queries answer with
	// ObjectIDs and not with RIDs, so this id is what lets their caller get from a hit back to its
	// own object.
	virtual void instance_attach_object_instance_id(RID p_instance, uint64_t p_id) = 0;
	virtual void instance_set_blend_shape_weight(RID p_instance, int p_shape, float p_weight) = 0;
	virtual void instance_set_surface_material(RID p_instance, int p_surface, RID p_material) = 0;
	virtual void instance_set_visible(RID p_instance, bool p_visible) = 0;
	// Names two different things: the instance that carries the lightmap and the lightmap itself.
	// The default slice of -1 cannot be a layer index and so means that none is selected, and the
	// default rectangle covers the full 0 to 1 UV range.
	virtual void instance_set_use_lightmap(RID p_instance, RID p_lightmap_instance, RID p_lightmap, int p_lightmap_slice = -1, const Rect2 &p_lightmap_uv_rect = Rect2(0, 0, 1, 1)) = 0;
	virtual void instance_set_custom_aabb(RID p_instance, const AABB &p_aabb) = 0;
	virtual void instance_attach_skeleton(RID p_instance, RID p_skeleton) = 0;
	virtual void instance_set_exterior(RID p_instance, bool p_enabled) = 0;
	virtual void instance_set_extra_visibility_margin(RID p_instance, float p_margin) = 0;
	virtual Vector<ObjectID> instances_cull_aabb(const AABB &p_aabb, RID p_scenario) const = 0;
	// Takes two end points, not an origin and a direction, so the query covers a segment of finite
	// length. For a direction d and a reach of 100, pass p_from + d * 100 as p_to.
	virtual Vector<ObjectID> instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) const = 0;
	virtual Vector<ObjectID> instances_cull_convex(const Vector<Plane> &p_convex, RID p_scenario) const = 0;
	virtual void instance_geometry_set_flag(RID p_instance, InstanceFlags p_flag, bool p_enabled) = 0;
	virtual void instance_geometry_set_cast_shadows_setting(RID p_instance, ShadowCastingSetting p_shadow_casting_setting) = 0;
	virtual void instance_geometry_set_material_override(RID p_instance, RID p_material) = 0;
	virtual void instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max, float p_min_margin, float p_max_margin) = 0;
	virtual void instance_geometry_set_as_instance_lod(RID p_instance, RID p_other_instance) = 0;
	virtual RID canvas_create() = 0;
	virtual void canvas_set_item_mirroring(RID p_canvas, RID p_item, const Vector2 &p_mirroring) = 0;
	virtual void canvas_set_modulate(RID p_canvas, const Color &p_color) = 0;
	virtual void canvas_set_parent(RID p_canvas, RID p_parent, float p_scale) = 0;
	virtual void canvas_set_parent_scale_disabled(bool p_disable) = 0;
	virtual RID canvas_item_create() = 0;
	// Both handles are RIDs and the child comes first. Swapping them still compiles but asks for
	// the opposite hierarchy.
	virtual void canvas_item_set_parent(RID p_item, RID p_parent) = 0;
	virtual void canvas_item_set_visible(RID p_item, bool p_visible) = 0;
	virtual void canvas_item_set_light_mask(RID p_item, int p_mask) = 0;
	virtual void canvas_item_set_update_when_visible(RID p_item, bool p_update) = 0;
	virtual void canvas_item_set_transform(RID p_item, const Transform2D &p_transform) = 0;
	virtual void canvas_item_set_clip(RID p_item, bool p_clip) = 0;
	virtual void canvas_item_set_distance_field_mode(RID p_item, bool p_enabled) = 0;
	virtual void canvas_item_set_custom_rect(RID p_item, bool p_use_custom_rect, const Rect2 &p_rect = Rect2(0, 0, 0, 0)) = 0;
	virtual void canvas_item_set_modulate(RID p_item, const Color &p_color) = 0;
	virtual void canvas_item_set_self_modulate(RID p_item, const Color &p_color) = 0;
	virtual void canvas_item_set_draw_behind_parent(RID p_item, bool p_enabled) = 0;
	// The canvas_item_add_ calls record drawing for an item and build up with each call. An item
	// that should look different has to be emptied with canvas_item_clear() and recorded again,
	// since there is no way to address a single recorded entry.
	virtual void canvas_item_add_line(RID p_item, const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width = 1.0f, bool p_antialiased = false) = 0;
	virtual void canvas_item_add_polyline(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, float p_width = 1.0f, bool p_antialiased = false) = 0;
	virtual void canvas_item_add_multiline(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, float p_width, bool p_antialiased) = 0;
	virtual void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) = 0;
	virtual void canvas_item_add_circle(RID p_item, const Vector2 &p_pos, float p_radius, const Color &p_color) = 0;
	virtual void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile = false, const Color &p_modulate = Color(1, 1, 1, 1), bool p_transpose = false, RID p_normal_map = RID()) = 0;
	virtual void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1, 1), bool p_transpose = false, RID p_normal_map = RID(), bool p_clip_uv = true) = 0;
	virtual void canvas_item_add_nine_patch(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, NinePatchAxisMode p_x_axis_mode = NINE_PATCH_STRETCH, NinePatchAxisMode p_y_axis_mode = NINE_PATCH_STRETCH, bool p_draw_center = true, const Color &p_modulate = Color(1, 1, 1, 1), RID p_normal_map = RID()) = 0;
	virtual void canvas_item_add_primitive(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, float p_width = 1.0f, RID p_normal_map = RID()) = 0;
	virtual void canvas_item_add_polygon(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs = Vector<Vector2>(), RID p_texture = RID(), RID p_normal_map = RID(), bool p_antialiased = false) = 0;
	// p_count defaults to -1, which cannot be a real count and so stands for none given. Bones and
	// weights are optional and go together, and they are of use once a skeleton has been attached
	// with canvas_item_attach_skeleton().
	virtual void canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs = Vector<Vector2>(), const Vector<int> &p_bones = Vector<int>(), const Vector<float> &p_weights = Vector<float>(), RID p_texture = RID(), int p_count = -1, RID p_normal_map = RID(), bool p_antialiased = false, bool p_antialiasing_use_indices = false) = 0;
	virtual void canvas_item_add_mesh(RID p_item, RID p_mesh, const Transform2D &p_transform = Transform2D(), const Color &p_modulate = Color(1, 1, 1, 1), RID p_texture = RID(), RID p_normal_map = RID()) = 0;
	virtual void canvas_item_add_multimesh(RID p_item, RID p_multimesh, RID p_texture, RID p_normal_map = RID()) = 0;
	virtual void canvas_item_add_particles(RID p_item, RID p_particles, RID p_texture, RID p_normal_map) = 0;
	// Recorded among the item's drawing, so its place between the other add calls matters.
	// canvas_item_set_transform(), by contrast, sets a property of the item as a whole.
	virtual void canvas_item_add_set_transform(RID p_item, const Transform2D &p_transform) = 0;
	virtual void canvas_item_add_clip_ignore(RID p_item, bool p_ignore) = 0;
	virtual void canvas_item_set_sort_children_by_y(RID p_item, bool p_enabled) = 0;
	// Meant to stay between CANVAS_ITEM_Z_MIN and CANVAS_ITEM_Z_MAX; the int parameter does not
	// enforce it. If the item is relative to its parent, the parent's z also counts: 5 under a
	// parent at 10 comes to 15.
	virtual void canvas_item_set_z_index(RID p_item, int p_z_index) = 0;
	virtual void canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enabled) = 0;
	virtual void canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enabled, const Rect2 &p_rect) = 0;
	virtual void canvas_item_attach_skeleton(RID p_item, RID p_skeleton) = 0;
	virtual void canvas_item_clear(RID p_item) = 0;
	virtual void canvas_item_set_draw_index(RID p_item, int p_index) = 0;
	virtual void canvas_item_set_material(RID p_item, RID p_material) = 0;
	virtual void canvas_item_set_use_parent_material(RID p_item, bool p_enabled) = 0;
	virtual RID canvas_light_create() = 0;
	virtual void canvas_light_attach_to_canvas(RID p_light, RID p_canvas) = 0;
	virtual void canvas_light_set_enabled(RID p_light, bool p_enabled) = 0;
	virtual void canvas_light_set_scale(RID p_light, float p_scale) = 0;
	virtual void canvas_light_set_transform(RID p_light, const Transform2D &p_transform) = 0;
	virtual void canvas_light_set_texture(RID p_light, RID p_texture) = 0;
	virtual void canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset) = 0;
	virtual void canvas_light_set_color(RID p_light, const Color &p_color) = 0;
	virtual void canvas_light_set_height(RID p_light, float p_height) = 0;
	virtual void canvas_light_set_energy(RID p_light, float p_energy) = 0;
	virtual void canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) = 0;
	virtual void canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer) = 0;
	// Compared with the mask given to canvas_item_set_light_mask(). The shadow mask below is a
	// separate choice and pairs with canvas_light_occluder_set_light_mask(), so an item can be lit
	// by a light that ignores a given occluder.
	virtual void canvas_light_set_item_cull_mask(RID p_light, int p_mask) = 0;
	virtual void canvas_light_set_item_shadow_cull_mask(RID p_light, int p_mask) = 0;
	virtual void canvas_light_set_mode(RID p_light, CanvasLightMode p_mode) = 0;
	virtual void canvas_light_set_shadow_enabled(RID p_light, bool p_enabled) = 0;
	virtual void canvas_light_set_shadow_buffer_size(RID p_light, int p_size) = 0;
	virtual void canvas_light_set_shadow_gradient_length(RID p_light, float p_length) = 0;
	virtual void canvas_light_set_shadow_filter(RID p_light, CanvasLightShadowFilter p_filter) = 0;
	virtual void canvas_light_set_shadow_color(RID p_light, const Color &p_color) = 0;
	virtual void canvas_light_set_shadow_smooth(RID p_light, float p_smooth) = 0;
	virtual RID canvas_light_occluder_create() = 0;
	virtual void canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) = 0;
	virtual void canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) = 0;
	// The occluder carries placement, mask and canvas, while the polygon object carries the
	// outline and its cull mode. Several occluders can therefore share one polygon, and a change
	// to its shape concerns all of them.
	virtual void canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) = 0;
	virtual void canvas_light_occluder_set_transform(RID p_occluder, const Transform2D &p_transform) = 0;
	virtual void canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) = 0;
	virtual RID canvas_occluder_polygon_create() = 0;
	// p_closed decides whether the last point is joined back to the first. Four points give four
	// edges when closed and three when open.
	virtual void canvas_occluder_polygon_set_shape(RID p_occluder_polygon, const PoolVector2Array &p_shape, bool p_closed) = 0;
	virtual void canvas_occluder_polygon_set_shape_as_lines(RID p_occluder_polygon, const PoolVector2Array &p_shape) = 0;
	virtual void canvas_occluder_polygon_set_cull_mode(RID p_occluder_polygon, CanvasOccluderPolygonCullMode p_mode) = 0;
	virtual void black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) = 0;
	virtual void black_bars_set_images(RID p_left, RID p_top, RID p_right, RID p_bottom) = 0;
	// One call for every kind of handle, so the implementation has to find out from the RID what
	// it is releasing. The name also hides the C library function: inside this class and those
	// derived from it, an unqualified free(ptr) finds this member, and ::free has to be written
	// for the other.
	virtual void free(RID p_rid) = 0;
	virtual void request_frame_drawn_callback(Object *p_where, const StringName &p_method, const Variant &p_userdata) = 0;
	virtual void draw(bool p_swap_buffers = true, double p_frame_step = 0.0) = 0;
	virtual void sync() = 0;
	// Lets a main loop find out whether a new frame is worth drawing at all. It is const, so
	// asking does not count as a change.
	virtual bool has_changed() const = 0;
	// Bringing up the back end is a separate step after construction, and finish() one before
	// destruction. Virtual calls made in the base constructor or destructor do not reach the
	// derived class, so neither could do this work.
	virtual void init() = 0;
	virtual void finish() = 0;
	// The 64-bit result leaves room for memory totals beyond the 4 GiB that a 32-bit count can
	// express.
	virtual uint64_t get_render_info(RenderInfo p_info) = 0;
	virtual String get_video_adapter_name() const = 0;
	virtual String get_video_adapter_vendor() const = 0;
	virtual RID get_test_cube() = 0;
	virtual RID get_test_texture();
	virtual RID get_white_texture();
	// The new mesh belongs to the caller, who releases it with free(). Each call can be given
	// different divisions and a different radius, so there is no shared copy to fall back on.
	virtual RID make_sphere_mesh(int p_latitudes, int p_longitudes, float p_radius);
	// Adds to an existing mesh instead of creating one, so a mesh can collect several solids as
	// separate surfaces.
	virtual void mesh_add_surface_from_polyhedron(RID p_mesh, const ConvexPolyhedron &p_polyhedron);
	// Accepts the planes alone. build_convex_mesh_from_planes() turns such a list into the
	// polyhedron that mesh_add_surface_from_polyhedron() takes. The planes have to enclose a
	// finite volume: the six sides of a box do, but five of them leave it open.
	virtual void mesh_add_surface_from_bounding_planes(RID p_mesh, const PoolVector<Plane> &p_planes);
	virtual void set_boot_image(const Ref<Image> &p_image, const Color &p_color, bool p_scale, bool p_use_filter = true) = 0;
	virtual void set_default_clear_color(const Color &p_color) = 0;
	virtual void set_shader_time_scale(float p_scale) = 0;
	virtual bool has_feature(Features p_feature) const = 0;
	virtual bool has_os_feature(const String &p_feature) const = 0;
	virtual void set_debug_generate_wireframes(bool p_generate) = 0;
	virtual void call_set_use_vsync(bool p_enable) = 0;
	virtual bool is_reduced_backend() const = 0;

	// The faces, edges and vertices of the convex volume the planes bound.
	static ConvexPolyhedron build_convex_mesh_from_planes(const PoolVector<Plane> &p_planes);

	// A new texture holding the image; the empty handle for an invalid image reference.
	RID texture_create_from_image(const Ref<Image> &p_image, uint32_t p_flags = TEXTURE_FLAGS_DEFAULT);

	// Not virtual, so an implementation is not told when the value changes and has to read it when
	// it matters, for example once per frame.
	void set_render_loop_enabled(bool p_enabled) { render_loop_enabled = p_enabled; }
	bool is_render_loop_enabled() const { return render_loop_enabled; }

	// Runs before the derived part exists, so it must not create textures, meshes or other server
	// objects: the calls that would do so are pure virtual at this point.
	VisualServer();
	~VisualServer() override;
};

// The enums are unscoped and nested in the class, so their values can be written as
// VS::ARRAY_VERTEX, without the name of the enum.
typedef VisualServer VS;

#endif // ZARVO_VISUAL_SERVER_H
