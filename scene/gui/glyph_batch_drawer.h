#ifndef ZARVO_GLYPH_BATCH_DRAWER_H
#define ZARVO_GLYPH_BATCH_DRAWER_H

// Draws the characters of one text pass with one font. A font with an outline is drawn in
// two passes, so that no outline covers the fill of a neighbouring character: every
// character's outline is drawn at once and the character recorded, and the fills are drawn
// in recording order when the drawer goes away. A font without outline draws at once.
// The drawer lives on the stack of one drawing routine, and is one run of calls to its font.

#include "core/color.h"
#include "core/math/vector2.h"
#include "core/reference.h"
#include "core/rid.h"
#include "core/vector.h"
#include "scene/resources/font.h"

class GlyphBatchDrawer {
public:
	struct PendingDraw {
		RID canvas_item;
		Vector2 position;
		CharType character = 0;
		CharType next = 0;
		Color modulate;
	};

private:
	// The caller's handle: it must outlive the drawer, which takes no count of its own.
	const Ref<Font> &font;
	Color outline_color;
	bool has_outline = false;
	Vector<PendingDraw> pending;
	// The font's glyph tables stay held from the first character to the last fill.
	FontGlyphRun run;

	float _draw_outlined(RID p_canvas_item, const Vector2 &p_position, CharType p_char, CharType p_next, const Color &p_modulate);

public:
	// The advance the font reports for the character (for the outline draw when the font
	// has an outline).
	float draw_char(RID p_canvas_item, const Vector2 &p_position, CharType p_char, CharType p_next, const Color &p_modulate) {
		if (!has_outline) {
			return font.is_valid() ? font->draw_char(p_canvas_item, p_position, p_char, p_next, p_modulate, false) : 0.0f;
		}
		return _draw_outlined(p_canvas_item, p_position, p_char, p_next, p_modulate);
	}

	// A run of characters on one baseline, as a draw_char each would draw them: Font's
	// draw_chars and draw_chars_whole_pixels, with the outline pass when the font has one.
	float draw_chars(RID p_canvas_item, float p_x, float p_y, const CharType *p_chars, int p_count, CharType p_next,
			const Color &p_modulate);
	int draw_chars_whole_pixels(RID p_canvas_item, const Vector2 &p_origin, int p_pen, const CharType *p_chars, int p_count,
			CharType p_next, const Color &p_modulate);

	GlyphBatchDrawer(const Ref<Font> &p_font, const Color &p_outline_color);
	~GlyphBatchDrawer();
	GlyphBatchDrawer(const GlyphBatchDrawer &) = delete;
	GlyphBatchDrawer &operator=(const GlyphBatchDrawer &) = delete;
};

#endif // ZARVO_GLYPH_BATCH_DRAWER_H
