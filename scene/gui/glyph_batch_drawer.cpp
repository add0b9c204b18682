/*
 * Sends characters to one font and works out where each one goes. For a font with an outline, a
 * call draws the outline, queues the fill and moves the pen by the advance that the outline draw
 * returns; the destructor then issues the queued fills. With no outline the run is handed to the
 * font whole, and with a null font the pen comes back unchanged.
 */
#include "scene/gui/glyph_batch_drawer.h"

#include "core/math/saturating_int.h"

// The outline test is made once, here, and implies a valid font; _draw_outlined therefore uses the
// font without testing it.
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

float GlyphBatchDrawer::draw_chars(RID p_canvas_item, float p_x, float p_y, const CharType *p_chars, int p_count, CharType p_next,
		const Color &p_modulate) {
	if (!has_outline) {
		return font.is_valid() ? font->draw_chars(p_canvas_item, p_x, p_y, p_chars, p_count, p_next, p_modulate) : p_x;
	}
	float x = p_x;
	for (int i = 0; i < p_count; i++) {
		// The last character is paired with p_next: "AB" followed by C draws A with next B, then B
		// with next C.
		x += _draw_outlined(p_canvas_item, Vector2(x, p_y), p_chars[i], i + 1 < p_count ? p_chars[i + 1] : p_next, p_modulate);
	}
	return x;
}

int GlyphBatchDrawer::draw_chars_whole_pixels(RID p_canvas_item, const Vector2 &p_origin, int p_pen, const CharType *p_chars,
		int p_count, CharType p_next, const Color &p_modulate) {
	if (!has_outline) {
		return font.is_valid() ? font->draw_chars_whole_pixels(p_canvas_item, p_origin, p_pen, p_chars, p_count, p_next, p_modulate)
							   : p_pen;
	}
	int pen = p_pen;
	for (int i = 0; i < p_count; i++) {
		// Each advance becomes an integer before it is added, so the pen is whole at every
		// character.
		pen += saturating_int32(_draw_outlined(p_canvas_item, Vector2(p_origin.x + float(pen), p_origin.y), p_chars[i],
				i + 1 < p_count ? p_chars[i + 1] : p_next, p_modulate));
	}
	return pen;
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
