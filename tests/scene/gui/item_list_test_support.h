#ifndef ZARVO_TESTS_ITEM_LIST_TEST_SUPPORT_H
#define ZARVO_TESTS_ITEM_LIST_TEST_SUPPORT_H

// What the item list tests share: the button fixture in a 1024 x 600 window, its theme
// filled by the default theme builder with the 8 x 16 bitmap font of
// fixtures/make_label_font.py, the input object delivering to the scene tree, a list
// whose search clock the test sets, and a log of the list's signals in order.

#include <string>
#include <vector>

#include "scene/gui/item_list.h"
#include "scene/gui/scroll_bar.h"
#include "scene/resources/default_theme/default_theme.h"
#include "tests/scene/gui/button_test_support.h"
#include "tests/scene/gui/range_test_support.h"
#include "tests/test_utils.h"

class ClockedItemList : public ItemList {
	ZARVO_CLASS(ClockedItemList, ItemList);

public:
	static uint64_t now;

protected:
	uint64_t _get_ticks_msec() const override { return now; }
};
inline uint64_t ClockedItemList::now = 100000;

class ItemListFixture : public ButtonFixture {
protected:
	RangeSignalLog *signals = nullptr;
	Ref<Texture> fallback_icon;
	Ref<StyleBox> fallback_style;

	static void SetUpTestSuite() {
		ButtonFixture::SetUpTestSuite();
		ClassDB::register_class<StyleBoxTexture>();
		ClassDB::register_class<StyleBoxLine>();
		ClassDB::register_virtual_class<Range>();
		ClassDB::register_virtual_class<ScrollBar>();
		ClassDB::register_class<HScrollBar>();
		ClassDB::register_class<VScrollBar>();
		ClassDB::register_class<ItemList>();
		ClockedItemList::register_class_entry();
		RangeSignalLog::register_class_entry();
	}

	void SetUp() override {
		ButtonFixture::SetUp();
		root->set_attach_to_screen_rect(Rect2(0, 0, 1024, 600));
		root->set_size(Size2(1024, 600));
		populate_default_theme(theme, font, font, fallback_icon, fallback_style, 1.0f);
		// The theme is looked up by the exact class name: the clocked list reads the
		// list's items.
		copy_theme_type("ItemList", "ClockedItemList");
		services.input->set_main_loop(tree);
		signals = new_object<RangeSignalLog>();
		ClockedItemList::now = 100000;
	}

	void TearDown() override {
		services.input->set_main_loop(nullptr);
		fallback_icon.unref();
		fallback_style.unref();
		ButtonFixture::TearDown();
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
	}

	ClockedItemList *add_list(const Rect2 &p_rect = Rect2(0, 0, 1000, 400), const char *p_name = "l") {
		ClockedItemList *list = add<ClockedItemList>(p_rect, p_name);
		signals->listen(list, p_name,
				{ "item_selected", "item_rmb_selected", "multi_selected", "item_activated", "rmb_clicked", "nothing_selected" });
		return list;
	}
	static void add_items(ItemList *p_list, const std::vector<const char *> &p_texts) {
		for (const char *t : p_texts) {
			p_list->add_item(t);
		}
	}
	// Runs the pending redraws, and with them the layout.
	void frame() { draw(); }
	std::vector<std::string> take_signals() {
		std::vector<std::string> out = signals->lines;
		signals->lines.clear();
		return out;
	}
	static std::vector<std::string> texts(const ItemList *p_list) {
		std::vector<std::string> out;
		for (int i = 0; i < p_list->get_item_count(); i++) {
			out.push_back(p_list->get_item_text(i).utf8().get_data());
		}
		return out;
	}
	static std::vector<int> selected(ItemList *p_list) {
		std::vector<int> out;
		const PoolVector<int> s = p_list->get_selected_items();
		for (int i = 0; i < s.size(); i++) {
			out.push_back(s[i]);
		}
		return out;
	}

	// The widths the default theme gives the list's frame and its scroll bar.
	Size2 bg_minimum(const ItemList *p_list) const { return p_list->get_stylebox("bg")->get_minimum_size(); }
	Point2 bg_offset(const ItemList *p_list) const { return p_list->get_stylebox("bg")->get_offset(); }
	int scroll_width(const ItemList *p_list) const { return int(p_list->get_v_scroll()->get_minimum_size().x); }
	// The control width that leaves p_fit for the columns.
	float width_for_fit(const ItemList *p_list, int p_fit) const {
		return float(p_fit) + bg_minimum(p_list).x + float(scroll_width(p_list));
	}

	static Ref<InputEvent> click(int p_button, bool p_pressed, const Vector2 &p_at, bool p_shift = false, bool p_control = false,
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
		return mb;
	}
	static Ref<InputEvent> typed(CharType p_char) {
		Ref<InputEventKey> k(new_object<InputEventKey>());
		k->set_pressed(true);
		k->set_unicode(p_char);
		return k;
	}
};

#endif // ZARVO_TESTS_ITEM_LIST_TEST_SUPPORT_H
