/*
 * Declares the drawing interface a 2D back end implements, and the plain records passed through
 * it. An item carries its drawing as a list of heap-allocated commands, each tagged with its kind
 * so that a back end can pick the matching struct. The records mix lasting settings, written
 * through the server's setters, with scratch fields that hold good for one frame. Frame lists are
 * threaded through next pointers inside the records, so building one allocates nothing, but a
 * record can be in just one list per pointer.
 */
#ifndef ZARVO_RASTERIZER_CANVAS_H
#define ZARVO_RASTERIZER_CANVAS_H

// The 2D renderer of the rendering back end and the records it is handed: canvas items
// with their draw commands, canvas lights and light occluders. The canvas server owns
// the records; the renderer only reads them (and writes a light's shadow projection).

#include "core/color.h"
#include "core/local_vector.h"
#include "core/math/camera_matrix.h"
#include "core/math/rect2.h"
#include "core/math/transform_2d.h"
#include "core/rid.h"
#include "core/vector.h"

// Every member function except the destructor is pure virtual, so a back end must implement them
// all before it can be instantiated.
class RasterizerCanvas {
public:
	// Deriving from RID_Data lets an owner register the light and find it again by handle. The
	// canvas is kept as a handle too, while the canvas holds a raw pointer back, so the two must
	// be changed together.
	struct Light : public RID_Data {
		bool enabled = true;
		Color color = Color(1, 1, 1, 1);
		Transform2D transform;
		float height = 0.0f;
		float energy = 1.0f;
		float scale = 1.0f;
		int32_t z_min = -1024;
		int32_t z_max = 1024;
		int32_t layer_min = 0;
		int32_t layer_max = 0;
		int32_t item_cull_mask = 1;
		int32_t item_shadow_cull_mask = 1;
		int32_t mode = 0;
		RID texture;
		Vector2 texture_offset;
		RID canvas;
		RID shadow_buffer; // Valid exactly while shadows are enabled.
		// The size outlives the buffer: it is kept while shadows are off, and the next enabling
		// creates a buffer of this size.
		int32_t shadow_buffer_size = 2048; // A power of two in 32..16384.
		float shadow_gradient_length = 0.0f;
		int32_t shadow_filter = 0;
		Color shadow_color = Color(0, 0, 0, 0);
		float shadow_smooth = 0.0f;

		// Written by each frame's viewport drawing; meaningful only during that frame.
		void *texture_data = nullptr;
		Rect2 texture_rect;
		Transform2D final_transform;
		float shadow_radius = 0.0f;
		CameraMatrix shadow_matrix;
		Transform2D shader_transform;
		Vector2 shader_position;
		// One link per list, so that a light can be in all four lists at once. The pointers own
		// nothing.
		Light *next_shadow = nullptr;
		Light *next_in_viewport = nullptr;
		Light *next_visible = nullptr;
		Light *next_masked = nullptr;

		// Obtained from create_light_data when the light is created and handed back through
		// free_light_data when it is released.
		RID backend_light;
	};

	// Bounds, cull mode and buffer handle are copied from the polygon so that drawing needs no
	// polygon look-up. The price is that each change to the polygon's bounds or cull mode must be
	// pushed to the occluders using it.
	struct LightOccluderInstance : public RID_Data {
		bool enabled = true;
		RID canvas;
		RID polygon;
		RID occluder_buffer; // Copies of the polygon's fields.
		Rect2 bounds;
		Transform2D transform;
		Transform2D final_transform; // Per frame.
		int32_t light_mask = 1;
		int32_t cull_mode = 0;
		LightOccluderInstance *next_visible = nullptr; // Per frame.
	};

	struct Item : public RID_Data {
		// Each derived struct passes its own tag to this constructor, so the tag tells which
		// struct a Command pointer may be cast to.
		struct Command {
			enum Type {
				TYPE_LINE,
				TYPE_POLYLINE,
				TYPE_RECT,
				TYPE_NINEPATCH,
				TYPE_PRIMITIVE,
				TYPE_POLYGON,
				TYPE_MESH,
				TYPE_MULTIMESH,
				TYPE_PARTICLES,
				TYPE_CIRCLE,
				TYPE_TRANSFORM,
				TYPE_CLIP_IGNORE,
			};

			int32_t type;

			explicit Command(Type p_type) :
					type(p_type) {}
			// Virtual because items hold commands through base pointers, and several commands have
			// Vector members that the derived destructor must release.
			virtual ~Command() {}
		};

		struct CommandLine : public Command {
			Vector2 from;
			Vector2 to;
			Color color;
			float width = 1.0f;
			bool antialiased = false;
			CommandLine() :
					Command(TYPE_LINE) {}
		};

		struct CommandPolyLine : public Command {
			bool antialiased = false;
			bool multiline = false;
			Vector<Vector2> triangles;
			Vector<Color> triangle_colors;
			Vector<Vector2> lines;
			Vector<Color> line_colors;
			CommandPolyLine() :
					Command(TYPE_POLYLINE) {}
		};

		struct CommandRect : public Command {
			// Each flag is a separate bit, so they combine by or: FLAG_REGION with FLAG_FLIP_H
			// gives 1 + 4 = 5. All six together give 63, which fits the 8-bit field below.
			enum Flags {
				FLAG_REGION = 1,
				FLAG_TILE = 2,
				FLAG_FLIP_H = 4,
				FLAG_FLIP_V = 8,
				FLAG_TRANSPOSE = 16,
				FLAG_CLIP_UV = 32,
			};

			Rect2 rect;
			RID texture;
			RID normal_map;
			Color modulate;
			Rect2 source;
			uint8_t flags = 0;
			CommandRect() :
					Command(TYPE_RECT) {}
		};

		struct CommandNinePatch : public Command {
			Rect2 rect;
			Rect2 source;
			RID texture;
			RID normal_map;
			float margin[4] = { 0, 0, 0, 0 }; // Left, top, right, bottom.
			bool draw_center = true;
			Color color;
			int32_t axis_x = 0;
			int32_t axis_y = 0;
			CommandNinePatch() :
					Command(TYPE_NINEPATCH) {}
		};

		struct CommandPrimitive : public Command {
			Vector<Vector2> points;
			Vector<Vector2> uvs;
			Vector<Color> colors;
			RID texture;
			RID normal_map;
			float width = 1.0f;
			CommandPrimitive() :
					Command(TYPE_PRIMITIVE) {}
		};

		struct CommandPolygon : public Command {
			Vector<int> indices;
			Vector<Vector2> points;
			Vector<Vector2> uvs;
			Vector<Color> colors;
			Vector<int> bones;
			Vector<float> weights;
			RID texture;
			RID normal_map;
			int32_t count = 0;
			bool antialiased = false;
			bool antialias_with_indices = false;
			CommandPolygon() :
					Command(TYPE_POLYGON) {}
		};

		struct CommandMesh : public Command {
			RID mesh;
			RID texture;
			RID normal_map;
			Transform2D transform;
			Color modulate;
			CommandMesh() :
					Command(TYPE_MESH) {}
		};

		struct CommandMultiMesh : public Command {
			RID multimesh;
			RID texture;
			RID normal_map;
			CommandMultiMesh() :
					Command(TYPE_MULTIMESH) {}
		};

		struct CommandParticles : public Command {
			RID particles;
			RID texture;
			RID normal_map;
			CommandParticles() :
					Command(TYPE_PARTICLES) {}
		};

		struct CommandCircle : public Command {
			Vector2 position;
			float radius = 0.0f;
			Color color;
			CommandCircle() :
					Command(TYPE_CIRCLE) {}
		};

		struct CommandTransform : public Command {
			Transform2D transform; // Applies to the commands after it.
			CommandTransform() :
					Command(TYPE_TRANSFORM) {}
		};

		struct CommandClipIgnore : public Command {
			bool ignore = false;
			CommandClipIgnore() :
					Command(TYPE_CLIP_IGNORE) {}
		};

		// Exists only while a copy is requested; a null pointer in the item means none. The server
		// sets full when the requested rectangle equals a default Rect2.
		struct BackBufferCopyRequest {
			Rect2 rect;
			Rect2 screen_rect;
			bool full = false;
		};

		Transform2D transform;
		bool clip = false;
		bool visible = true;
		bool draw_behind_parent = false;
		bool update_when_visible = false;
		int32_t light_mask = 1;
		LocalArray<Command *> commands; // Owned, in recording order.
		bool use_custom_rect = false;
		// Set again when the commands are cleared, since a rectangle worked out from them no
		// longer applies.
		bool rect_dirty = true;
		Rect2 rect;
		RID material;
		RID skeleton;
		Item *z_list_next = nullptr;
		BackBufferCopyRequest *back_buffer_copy = nullptr; // Owned.
		Color draw_modulate = Color(1, 1, 1, 1);
		Transform2D draw_transform;
		Rect2 draw_clip_rect;
		// This and the material owner point at other items without owning them, and
		// canvas_item_clear resets both to null.
		Item *draw_clip_owner = nullptr;
		Item *draw_material_owner = nullptr;
		bool distance_field_mode = false;
		bool light_masked = false;
		Rect2 view_rect;

		// Destroys every command; the item keeps its other state.
		void clear_commands();

		~Item() override;
	};

	// The caller must pass the returned handle to free_light_data exactly once.
	virtual RID create_light_data() = 0;
	virtual void update_light_data(RID p_backend_light, Light *p_light) = 0;
	virtual void free_light_data(RID p_rid) = 0;
	virtual void begin_canvas() = 0;
	virtual void end_canvas() = 0;
	virtual void begin_item_lists(const Color &p_modulate, Light *p_light, const Transform2D &p_transform) = 0;
	virtual void end_item_lists() = 0;
	virtual void draw_item_list(Item *p_item_list, int p_z, const Color &p_modulate, Light *p_light, const Transform2D &p_transform) = 0;
	// Renders the occluders into the light's shadow buffer and gives the projection used.
	virtual void update_light_shadow_buffer(RID p_buffer, const Transform2D &p_light_xform, int p_light_mask, float p_near, float p_far, LightOccluderInstance *p_occluders, CameraMatrix *r_projection) = 0;
	virtual void draw_black_bars(const Rect2 &p_screen) = 0;

	virtual ~RasterizerCanvas() {}
};

#endif // ZARVO_RASTERIZER_CANVAS_H
