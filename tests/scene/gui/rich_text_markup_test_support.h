#ifndef ZARVO_TESTS_RICH_TEXT_MARKUP_TEST_SUPPORT_H
#define ZARVO_TESTS_RICH_TEXT_MARKUP_TEST_SUPPORT_H

// What the markup, effect and input tests of the rich text label share: the rich text
// fixture with a font object of its own for each theme font (so that a font item tells
// which one it holds), a script instance for effects whose tag name and character
// processing a test chooses, and an item tree text that names fonts, colours, links,
// indents and effects.

#include <functional>
#include <string>

#include "core/script_language.h"
#include "scene/gui/rich_text_effect.h"
#include "tests/scene/gui/rich_text_label_test_support.h"

// The script of a test effect: "bbcode" when a name is given, and "_process_custom_fx"
// answered by the function (nil without one).
class EffectTestScript : public ScriptInstance {
public:
	Variant bbcode;
	bool has_bbcode = false;
	std::function<Variant(CharFXTransform *)> process;
	int calls = 0;

	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &p_name, Variant &r_ret) const override {
		if (has_bbcode && p_name == StringName("bbcode")) {
			r_ret = bbcode;
			return true;
		}
		return false;
	}
	void get_property_list(List<PropertyInfo> *) const override {}
	bool has_method(const StringName &p_method) const override {
		return process && p_method == StringName("_process_custom_fx");
	}
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		if (!has_method(p_method) || p_argcount != 1) {
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
			return Variant();
		}
		calls++;
		return process(Object::cast_to<CharFXTransform>(p_args[0]->operator Object *()));
	}
	void call_all_levels(const StringName &, const Variant **, int) override {}
	void call_all_levels_reversed(const StringName &, const Variant **, int) override {}
	void notification(int) override {}
	RefPtr get_script() const override { return RefPtr(); }
};

class RichTextMarkupFixture : public RichTextFixture {
protected:
	Ref<BitmapFont> bold;
	Ref<BitmapFont> italics;
	Ref<BitmapFont> bold_italics;
	Ref<BitmapFont> mono;

	static void SetUpTestSuite() {
		RichTextFixture::SetUpTestSuite();
		ClassDB::register_class<CharFXTransform>();
		ClassDB::register_virtual_class<Resource>();
		ClassDB::register_class<RichTextEffect>();
	}

	void SetUp() override {
		RichTextFixture::SetUp();
		// Copies of the label font: the same metrics and glyphs, told apart by identity.
		bold = copy_font();
		italics = copy_font();
		bold_italics = copy_font();
		mono = copy_font();
		theme->set_font("bold_font", "RichTextLabel", bold);
		theme->set_font("italics_font", "RichTextLabel", italics);
		theme->set_font("bold_italics_font", "RichTextLabel", bold_italics);
		theme->set_font("mono_font", "RichTextLabel", mono);
	}

	void TearDown() override {
		RichTextFixture::TearDown();
		bold.unref();
		italics.unref();
		bold_italics.unref();
		mono.unref();
	}

	Ref<BitmapFont> copy_font() {
		Ref<BitmapFont> f = load_label_font();
		f->add_texture(font_page);
		return f;
	}

	// An effect whose script answers to p_name (none: no "bbcode" member).
	static Ref<RichTextEffect> effect(const char *p_name, EffectTestScript **r_script = nullptr) {
		Ref<RichTextEffect> e;
		e.create_new();
		EffectTestScript *s = new_object<EffectTestScript>();
		if (p_name) {
			s->has_bbcode = true;
			s->bbcode = String(p_name);
		}
		e->set_script_instance(s);
		if (r_script) {
			*r_script = s;
		}
		return e;
	}

	std::string font_name(const Ref<Font> &p_font) const {
		if (p_font == bold) {
			return "b";
		}
		if (p_font == italics) {
			return "i";
		}
		if (p_font == bold_italics) {
			return "bi";
		}
		if (p_font == mono) {
			return "code";
		}
		return p_font == font ? "normal" : "other";
	}

	// The item tree: T(text) N F:font C:#rrggbb U S A I:level L TB:columns CELL M:value
	// IMG:wxh and the effect kinds by name, children in brackets.
	std::string items(const RTL::Item *p_item) const {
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
					out += "F:" + font_name(static_cast<const RTL::ItemFont *>(c)->font);
					break;
				case RTL::ITEM_COLOR:
					out += "C:#" + str(static_cast<const RTL::ItemColor *>(c)->color.to_html(false));
					break;
				case RTL::ITEM_UNDERLINE:
					out += "U";
					break;
				case RTL::ITEM_STRIKETHROUGH:
					out += "S";
					break;
				case RTL::ITEM_ALIGN:
					out += "A:" + std::to_string(int(static_cast<const RTL::ItemAlign *>(c)->align));
					break;
				case RTL::ITEM_INDENT:
					out += "I:" + std::to_string(static_cast<const RTL::ItemIndent *>(c)->level);
					break;
				case RTL::ITEM_LIST:
					out += "L:" + std::to_string(int(static_cast<const RTL::ItemList *>(c)->list_type));
					break;
				case RTL::ITEM_TABLE:
					out += "TB:" + std::to_string(static_cast<const RTL::ItemTable *>(c)->columns.size());
					break;
				case RTL::ITEM_FRAME:
					out += "CELL";
					break;
				case RTL::ITEM_META:
					out += "M:" + str(String(static_cast<const RTL::ItemMeta *>(c)->meta_value));
					break;
				case RTL::ITEM_IMAGE: {
					const Size2 s = static_cast<const RTL::ItemImage *>(c)->size;
					out += "IMG:" + std::to_string(int(s.width)) + "x" + std::to_string(int(s.height));
				} break;
				case RTL::ITEM_FADE:
					out += "FADE";
					break;
				case RTL::ITEM_SHAKE:
					out += "SHAKE";
					break;
				case RTL::ITEM_WAVE:
					out += "WAVE";
					break;
				case RTL::ITEM_TORNADO:
					out += "TORNADO";
					break;
				case RTL::ITEM_RAINBOW:
					out += "RAINBOW";
					break;
				case RTL::ITEM_CUSTOMFX:
					out += "CUSTOM";
					break;
			}
			if (c->first_child) {
				out += "[" + items(c) + "]";
			}
		}
		return out;
	}
	std::string items(RTL *p_label) const { return items(p_label->get_main_frame()); }
};

#endif // ZARVO_TESTS_RICH_TEXT_MARKUP_TEST_SUPPORT_H
