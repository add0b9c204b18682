#ifndef ZARVO_VISUAL_SERVER_RASTER_H
#define ZARVO_VISUAL_SERVER_RASTER_H

#include "servers/visual_server.h"

// The visual server on top of a rasterizer. The headless runtime's rasterizer accepts
// and discards all drawing, so starting and finishing it has nothing to set up or tear
// down, nothing ever changes, a draw puts nothing anywhere, and every render figure is 0.
// The canvas, viewport and scene servers are not built yet.
class VisualServerRaster : public VisualServer {
	bool render_loop_enabled = true;
	Color clear_color;

public:
	void init() override;
	void finish() override;

	void sync() override;
	bool has_changed() const override;
	void draw(bool p_swap_buffers = true, double p_frame_step = 0.0) override;
	void set_render_loop_enabled(bool p_enabled) override;
	bool is_render_loop_enabled() const override;

	void set_default_clear_color(const Color &p_color) override;
	Color get_default_clear_color() const { return clear_color; }
	void set_boot_image(const Ref<Image> &p_image, const Color &p_color, bool p_scale, bool p_use_filter = true) override;

	uint64_t get_render_info(RenderInfo p_info) override;
	void texture_debug_usage(List<TextureInfo> *r_info) override;
	bool has_os_feature(const String &p_feature) const override;
};

#endif // ZARVO_VISUAL_SERVER_RASTER_H
