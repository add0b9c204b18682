#ifndef ZARVO_VISUAL_SERVER_H
#define ZARVO_VISUAL_SERVER_H

#include "core/color.h"
#include "core/object.h"
#include "core/rid.h"

class Image;
template <class T>
class Ref;

// The visual server interface: what the platform's start-up and shut-down, the frame loop,
// setup's boot image and the statistics call. The drawing interface comes with the visual
// server itself.
class VisualServer : public Object {
	ZARVO_CLASS(VisualServer, Object);

	static VisualServer *singleton;

public:
	enum RenderInfo : int32_t {
		INFO_OBJECTS_IN_FRAME,
		INFO_VERTICES_IN_FRAME,
		INFO_MATERIAL_CHANGES_IN_FRAME,
		INFO_SHADER_CHANGES_IN_FRAME,
		INFO_SURFACE_CHANGES_IN_FRAME,
		INFO_DRAW_CALLS_IN_FRAME,
		INFO_2D_ITEMS_IN_FRAME,
		INFO_2D_DRAW_CALLS_IN_FRAME,
		INFO_USAGE_VIDEO_MEM_TOTAL,
		INFO_VIDEO_MEM_USED,
		INFO_TEXTURE_MEM_USED,
		INFO_VERTEX_MEM_USED,
	};

	// One texture the server holds, for the debugger's resource listing.
	struct TextureInfo {
		RID texture;
		uint32_t width = 0;
		uint32_t height = 0;
		uint32_t depth = 0;
		int32_t format = 0; // An image format index.
		int bytes = 0;
		String path;
	};

	static VisualServer *get_singleton() { return singleton; }

	virtual void init() = 0;
	virtual void finish() = 0;

	virtual void sync() = 0;
	// Pending changes counted since the last draw.
	virtual bool has_changed() const = 0;
	virtual void draw(bool p_swap_buffers = true, double p_frame_step = 0.0) = 0;
	virtual void set_render_loop_enabled(bool p_enabled) = 0;
	virtual bool is_render_loop_enabled() const = 0;

	virtual void set_default_clear_color(const Color &p_color) = 0;
	virtual void set_boot_image(const Ref<Image> &p_image, const Color &p_color, bool p_scale, bool p_use_filter = true) = 0;

	virtual uint64_t get_render_info(RenderInfo p_info) = 0;
	virtual void texture_debug_usage(List<TextureInfo> *r_info) = 0;
	virtual bool has_os_feature(const String &p_feature) const = 0;

	VisualServer();
	~VisualServer() override;
};

#endif // ZARVO_VISUAL_SERVER_H
