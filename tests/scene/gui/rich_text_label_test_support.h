#ifndef ZARVO_TESTS_RICH_TEXT_LABEL_TEST_SUPPORT_H
#define ZARVO_TESTS_RICH_TEXT_LABEL_TEST_SUPPORT_H

// What the rich text label tests share: the widget fixture with the 8 x 16 bitmap font
// (advance 8, ascent 12, descent 4) as every theme font of the label, no line separation,
// table gaps of 3, a vertical scroll bar 12 wide, and a compact text form of the item tree.

#include <string>

#include "scene/gui/rich_text_label.h"
#include "scene/gui/scroll_bar.h"
#include "tests/scene/gui/widget_test_support.h"

class RichTextFixture : public WidgetFixture {
protected:
	typedef RichTextLabel RTL;

	static void SetUpTestSuite() {
		WidgetFixture::SetUpTestSuite();
		ClassDB::register_class<Range>();
		ClassDB::register_virtual_class<ScrollBar>();
		ClassDB::register_class<VScrollBar>();
		RichTextLabel::init_theme_names();
		ClassDB::register_class<RichTextLabel>();
	}

	void SetUp() override {
		WidgetFixture::SetUp();
		Ref<StyleBoxEmpty> empty;
		empty.create_new();
		theme->set_stylebox("normal", "RichTextLabel", empty);
		theme->set_stylebox("focus", "RichTextLabel", empty);
		for (const char *name : { "normal_font", "bold_font", "italics_font", "bold_italics_font", "mono_font" }) {
			theme->set_font(name, "RichTextLabel", font);
		}
		theme->set_color("default_color", "RichTextLabel", Color(1, 1, 1, 1));
		theme->set_color("font_color_selected", "RichTextLabel", Color(0.5f, 0.5f, 0.5f, 1));
		theme->set_color("selection_color", "RichTextLabel", Color(0.1f, 0.1f, 1, 0.8f));
		theme->set_color("font_color_shadow", "RichTextLabel", Color(0, 0, 0, 0));
		theme->set_constant("shadow_offset_x", "RichTextLabel", 1);
		theme->set_constant("shadow_offset_y", "RichTextLabel", 1);
		theme->set_constant("shadow_as_outline", "RichTextLabel", 0);
		theme->set_constant("line_separation", "RichTextLabel", 0);
		theme->set_constant("table_hseparation", "RichTextLabel", 3);
		theme->set_constant("table_vseparation", "RichTextLabel", 3);
		Ref<StyleBoxEmpty> bar;
		bar.create_new();
		bar->set_default_margin(MARGIN_LEFT, 6);
		bar->set_default_margin(MARGIN_RIGHT, 6);
		theme->set_stylebox("scroll", "VScrollBar", bar);
	}

	RTL *label(const Rect2 &p_rect = Rect2(0, 0, 100, 50)) { return add<RTL>(p_rect, "rich"); }

	// Measures every dirty line as drawing would, without drawing.
	static void measure(RTL *p_label) { p_label->validate_line_caches(p_label->get_main_frame()); }

	static std::string str(const String &p_s) { return p_s.utf8().get_data(); }

	// Each child as a code, "@" and its line, its children in brackets: T(text) N F C U S
	// A I L TB CELL M IMG, FX for effects.
	static std::string dump(const RTL::Item *p_item) {
		std::string out;
		for (const RTL::Item *c = p_item->first_child; c; c = c->next_sibling) {
			out += out.empty() ? "" : " ";
			switch (c->type) {
				case RTL::ITEM_TEXT:
					out += "T(" + str(static_cast<const RTL::ItemText *>(c)->text) + ")";
					break;
				case RTL::ITEM_NEWLINE:
					out += "N";
					break;
				case RTL::ITEM_FONT:
					out += "F";
					break;
				case RTL::ITEM_COLOR:
					out += "C";
					break;
				case RTL::ITEM_UNDERLINE:
					out += "U";
					break;
				case RTL::ITEM_STRIKETHROUGH:
					out += "S";
					break;
				case RTL::ITEM_ALIGN:
					out += "A";
					break;
				case RTL::ITEM_INDENT:
					out += "I";
					break;
				case RTL::ITEM_LIST:
					out += "L";
					break;
				case RTL::ITEM_TABLE:
					out += "TB";
					break;
				case RTL::ITEM_FRAME:
					out += "CELL";
					break;
				case RTL::ITEM_META:
					out += "M";
					break;
				case RTL::ITEM_IMAGE:
					out += "IMG";
					break;
				default:
					out += "FX";
					break;
			}
			out += "@" + std::to_string(c->line);
			if (c->first_child) {
				out += "[" + dump(c) + "]";
			}
		}
		return out;
	}
};

#endif // ZARVO_TESTS_RICH_TEXT_LABEL_TEST_SUPPORT_H
