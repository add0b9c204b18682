#ifndef ZARVO_TESTS_TREE_TEST_SUPPORT_H
#define ZARVO_TESTS_TREE_TEST_SUPPORT_H

// What the tree tests share: the text field fixture in a 1024 x 600 window with the theme
// filled by the default theme builder around the 8 x 16 bitmap font of
// fixtures/make_label_font.py, a tree whose search clock the test sets, a log of the
// tree's signals in order (items named by their first cell's text), and the events
// the tree reads.

#include <functional>
#include <string>
#include <vector>

#include "scene/gui/line_edit.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/slider.h"
#include "scene/gui/tree.h"
#include "scene/main/timer.h"
#include "scene/resources/default_theme/default_theme.h"
#include "tests/scene/gui/line_edit_test_support.h"
#include "tests/scene/gui/range_test_support.h"

class ClockedTree : public Tree {
	ZARVO_CLASS(ClockedTree, Tree);

public:
	static uint64_t now;

protected:
	uint64_t _get_ticks_msec() const override { return now; }
};
inline uint64_t ClockedTree::now = 100000;

inline std::string item_name(const Variant &p_value) {
	TreeItem *item = Object::cast_to<TreeItem>(p_value.operator Object *());
	if (!item) {
		return "null";
	}
	return item->get_text(0).utf8().get_data();
}

// Logs each call as "<method> <args>", with items written as their first cell's text.
class TreeSignalLog : public Object {
	ZARVO_CLASS(TreeSignalLog, Object);

public:
	std::vector<std::string> lines;
	// Run on "item_selected" etc. by the tests that free items from a handler.
	std::function<void(const std::string &)> on_signal;

	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		std::string line = String(p_method).utf8().get_data();
		for (int i = 0; i < p_argcount; i++) {
			if (p_args[i]->get_type() == Variant::OBJECT) {
				line += " " + item_name(*p_args[i]);
			} else {
				line += " " + std::string(String(*p_args[i]).utf8().get_data());
			}
		}
		lines.push_back(line);
		r_error.error = Variant::CallError::CALL_OK;
		if (on_signal) {
			on_signal(line);
		}
		return Variant();
	}

	void listen(Object *p_source) {
		for (const char *s : { "item_selected", "cell_selected", "multi_selected", "item_rmb_selected", "empty_rmb",
					 "empty_tree_rmb_selected", "item_edited", "item_rmb_edited", "item_double_clicked", "item_collapsed",
					 "button_pressed", "custom_popup_edited", "item_activated", "column_title_pressed", "nothing_selected" }) {
			p_source->connect(StringName(s), this, StringName(s));
		}
	}
	std::vector<std::string> take() {
		std::vector<std::string> out = lines;
		lines.clear();
		return out;
	}
};

class TreeFixture : public LineEditFixture {
protected:
	TreeSignalLog *signals = nullptr;
	Ref<Texture> fallback_icon;
	Ref<StyleBox> fallback_style;

	static void SetUpTestSuite() {
		LineEditFixture::SetUpTestSuite();
		ClassDB::register_class<StyleBoxTexture>();
		ClassDB::register_class<StyleBoxLine>();
		ClassDB::register_virtual_class<Range>();
		ClassDB::register_virtual_class<ScrollBar>();
		ClassDB::register_class<HScrollBar>();
		ClassDB::register_class<VScrollBar>();
		ClassDB::register_virtual_class<Slider>();
		ClassDB::register_class<HSlider>();
		ClassDB::register_class<Timer>();
		ClassDB::register_class<Tree>();
		ClassDB::register_virtual_class<TreeItem>();
		ClockedTree::register_class_entry();
		TreeSignalLog::register_class_entry();
	}

	void SetUp() override {
		LineEditFixture::SetUp();
		root->set_attach_to_screen_rect(Rect2(0, 0, 1024, 600));
		root->set_size(Size2(1024, 600));
		populate_default_theme(theme, font, font, fallback_icon, fallback_style, 1.0f);
		copy_theme_type("Tree", "ClockedTree");
		signals = new_object<TreeSignalLog>();
		ClockedTree::now = 100000;
	}

	void TearDown() override {
		fallback_icon.unref();
		fallback_style.unref();
		LineEditFixture::TearDown();
		free_object(signals);
	}

	void copy_theme_type(const char *p_from, const char *p_to) {
		List<StringName> names;
		theme->get_stylebox_list(p_from, &names);
		for (const List<StringName>::Element *e = names.front(); e; e = e->next()) {
			theme->set_stylebox(e->get(), p_to, theme->get_stylebox(e->get(), p_from));
		}
		names.clear();
		theme->get_font_list(p_from, &names);
		for (const List<StringName>::Element *e = names.front(); e; e = e->next()) {
			theme->set_font(e->get(), p_to, theme->get_font(e->get(), p_from));
		}
		names.clear();
		theme->get_color_list(p_from, &names);
		for (const List<StringName>::Element *e = names.front(); e; e = e->next()) {
			theme->set_color(e->get(), p_to, theme->get_color(e->get(), p_from));
		}
		names.clear();
		theme->get_constant_list(p_from, &names);
		for (const List<StringName>::Element *e = names.front(); e; e = e->next()) {
			theme->set_constant(e->get(), p_to, theme->get_constant(e->get(), p_from));
		}
		names.clear();
		theme->get_icon_list(p_from, &names);
		for (const List<StringName>::Element *e = names.front(); e; e = e->next()) {
			theme->set_icon(e->get(), p_to, theme->get_icon(e->get(), p_from));
		}
	}

	// A tree in the window, its signals logged.
	ClockedTree *add_tree(const Rect2 &p_rect = Rect2(0, 0, 400, 300), const char *p_name = "t") {
		ClockedTree *t = add<ClockedTree>(p_rect, p_name);
		signals->listen(t);
		return t;
	}
	// An item with the text p_text in column 0.
	static TreeItem *item(Tree *p_tree, TreeItem *p_parent, const char *p_text, int p_idx = -1) {
		TreeItem *it = p_tree->create_item(p_parent, p_idx);
		it->set_text(0, p_text);
		return it;
	}
	// The first cells' texts in display order from the root.
	static std::vector<std::string> visible(Tree *p_tree) {
		std::vector<std::string> out;
		for (TreeItem *it = p_tree->get_root(); it; it = it->get_next_visible()) {
			out.push_back(it->get_text(0).utf8().get_data());
		}
		return out;
	}
	static std::vector<std::string> children(TreeItem *p_item) {
		std::vector<std::string> out;
		for (TreeItem *c = p_item->get_children(); c; c = c->get_next()) {
			out.push_back(c->get_text(0).utf8().get_data());
		}
		return out;
	}
	std::vector<std::string> take_signals() { return signals->take(); }

	static Ref<InputEvent> mouse(int p_button, bool p_pressed, const Vector2 &p_at, bool p_shift = false, bool p_control = false,
			bool p_double = false) {
		Ref<InputEventMouseButton> mb(new_object<InputEventMouseButton>());
		mb->set_button_index(p_button);
		mb->set_pressed(p_pressed);
		mb->set_position(p_at);
		mb->set_global_position(p_at);
		mb->set_shift(p_shift);
		mb->set_control(p_control);
		mb->set_doubleclick(p_double);
		mb->set_factor(1.0f);
		if (p_pressed) {
			mb->set_button_mask(1 << (p_button - 1));
		}
		return mb;
	}
	// A press and a release through the input object, as the platform delivers them.
	void click_at(const Vector2 &p_at, int p_button = BUTTON_LEFT, bool p_shift = false, bool p_control = false,
			bool p_double = false) {
		services.input->parse_input_event(mouse(p_button, true, p_at, p_shift, p_control, p_double));
		services.input->parse_input_event(mouse(p_button, false, p_at, p_shift, p_control));
	}
};

#endif // ZARVO_TESTS_TREE_TEST_SUPPORT_H
