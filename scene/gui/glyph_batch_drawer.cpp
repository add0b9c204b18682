#include "scene/gui/glyph_batch_drawer.h"

GlyphBatchDrawer::GlyphBatchDrawer(const Ref<Font> &p_font, const Color &p_outline_color) :
		font(p_font),
		outline_color(p_outline_color),
		has_outline(p_font.is_valid() && p_font->has_outline()),
		run(p_font.ptr()) {
}

float GlyphBatchDrawer::_draw_outlined(RID p_canvas_item, const Vector2 &p_position, CharType p_char, CharType p_next,
		const Color &p_modulate) {
	// A failed append keeps the vector's own report; the outline is still drawn and the
	// character then gets no fill.
	PendingDraw draw;
	draw.canvas_item = p_canvas_item;
	draw.position = p_position;
	draw.character = p_char;
	draw.next = p_next;
	draw.modulate = p_modulate;
	pending.push_back(draw);
	return font->draw_char(p_canvas_item, p_position, p_char, p_next, outline_color, true);
}

GlyphBatchDrawer::~GlyphBatchDrawer() {
	if (font.is_valid()) {
		for (int i = 0; i < pending.size(); i++) {
			const PendingDraw &d = pending[i];
			font->draw_char(d.canvas_item, d.position, d.character, d.next, d.modulate, false);
		}
	}
	pending.clear();
}
