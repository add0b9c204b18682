// Controls whose own parts (bars, popups, line edits, timers, labels, buttons) a script
// frees: each goes on as a control that never had the part. For every class that makes
// parts, and for each node it made, a fresh control loses that node (and, once, all its
// children at once); it is then resized, drawn, fed mouse and key input and asked for its
// parts. Nothing may read the freed node, nothing may report, and every accessor that
// answered with a freed part answers null.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/math/expression.h"
#include "core/method_bind.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "scene/gui/box_container.h"
#include "scene/gui/dialogs.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/option_button.h"
#include "scene/gui/popup.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/spin_box.h"
#include "scene/main/timer.h"
#include "scene/resources/default_theme/default_theme.h"
#include "scene/resources/style_box.h"
#include "tests/scene/gui/widget_test_support.h"
#include "tests/test_utils.h"

namespace {

std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

const char *const PART_MAKERS[] = {
	"AcceptDialog",
	"ColorPicker",
	"ColorPickerButton",
	"ConfirmationDialog",
	"FileDialog",
	"GraphEdit",
	"ItemList",
	"LineEdit",
	"MenuButton",
	"OptionButton",
	"PopupMenu",
	"RichTextLabel",
	"ScrollContainer",
	"SpinBox",
	"TextEdit",
	"Tree",
	"WindowDialog",
};

class FreedPartsFixture : public WidgetFixture {
public:
	Ref<Texture> fallback_icon;
	Ref<StyleBox> fallback_style;

	static void SetUpTestSuite() {
		WidgetFixture::SetUpTestSuite();
		// A spin box evaluates its text through it; registered here rather than by its
		// first use, which would count as a leak of the test that met it.
		ClassDB::register_class<Expression>();
	}

	void SetUp() override {
		WidgetFixture::SetUp();
		root->set_attach_to_screen_rect(Rect2(0, 0, 640, 480));
		root->set_size(Size2(640, 480));
		populate_default_theme(theme, font, font, fallback_icon, fallback_style, 1.0f);
	}
	void TearDown() override {
		fallback_icon.unref();
		fallback_style.unref();
		WidgetFixture::TearDown();
	}

	Control *make(const char *p_class) {
		Control *c = Object::cast_to<Control>(ClassDB::instance(p_class));
		EXPECT_NE(c, nullptr) << p_class;
		if (!c) {
			return nullptr;
		}
		root->add_child(c);
		c->set_position(Point2(10, 10));
		c->set_size(Size2(300, 200));
		if (Popup *p = Object::cast_to<Popup>(c)) {
			p->popup();
		}
		queue->flush();
		return c;
	}

	static void descendants(Node *p_node, std::vector<ObjectID> &r_ids) {
		for (int i = 0; i < p_node->get_child_count(); i++) {
			r_ids.push_back(p_node->get_child(i)->get_instance_id());
			descendants(p_node->get_child(i), r_ids);
		}
	}

	// The getters a script reaches without arguments, declared by the class itself or a
	// base below Control: the part accessors among them.
	static std::vector<StringName> getters(const StringName &p_class) {
		std::vector<StringName> out;
		for (StringName c = p_class; c != StringName("Control") && c != StringName(); c = ClassDB::get_parent_class(c)) {
			List<MethodSignature> own;
			ClassDB::get_method_list(c, &own, true);
			for (const List<MethodSignature>::Element *e = own.front(); e; e = e->next()) {
				const StringName name = e->get().name;
				const MethodBind *bind = ClassDB::get_method(c, name);
				if (bind && bind->get_argument_count() == 0 && (e->get().name.begins_with("get_") || e->get().name.begins_with("is_"))) {
					out.push_back(name);
				}
			}
		}
		return out;
	}

	// Getters of state that is not there report it (a selection's bounds without a
	// selection): those reports are not the parts' and are kept apart.
	static std::map<std::string, ObjectID> objects_answered(Control *p_control, const std::vector<StringName> &p_getters) {
		ReportCapture not_about_parts;
		std::map<std::string, ObjectID> out;
		for (const StringName &g : p_getters) {
			const Variant v = p_control->call(g);
			if (v.get_type() == Variant::OBJECT) {
				const Object *o = v;
				out[text(g)] = o ? o->get_instance_id() : 0;
			}
		}
		return out;
	}

	static Ref<InputEvent> mouse(int p_button, bool p_pressed, const Vector2 &p_at) {
		Ref<InputEventMouseButton> mb(new_object<InputEventMouseButton>());
		mb->set_button_index(p_button);
		mb->set_pressed(p_pressed);
		mb->set_position(p_at);
		mb->set_global_position(p_at);
		mb->set_button_mask(p_pressed && p_button == BUTTON_LEFT ? BUTTON_MASK_LEFT : 0);
		mb->set_factor(1);
		return mb;
	}

	static Ref<InputEvent> motion(const Vector2 &p_at) {
		Ref<InputEventMouseMotion> mm(new_object<InputEventMouseMotion>());
		mm->set_position(p_at);
		mm->set_global_position(p_at);
		mm->set_relative(Vector2(5, 5));
		mm->set_button_mask(BUTTON_MASK_LEFT);
		return mm;
	}

	static Ref<InputEvent> key(uint32_t p_scancode, bool p_control = false) {
		Ref<InputEventKey> k(new_object<InputEventKey>());
		k->set_scancode(p_scancode);
		k->set_unicode(p_scancode < 128 && !p_control ? p_scancode : 0);
		k->set_control(p_control);
		k->set_command(p_control);
		k->set_pressed(true);
		return k;
	}

	static Ref<InputEvent> pan() {
		Ref<InputEventPanGesture> p(new_object<InputEventPanGesture>());
		p->set_delta(Vector2(3, 3));
		return p;
	}

	// Everything a player or a script does next: the control resized and drawn, pressed,
	// dragged, scrolled and typed at, through the viewport and straight to its handler.
	void exercise(Control *p_control) {
		const ObjectID id = p_control->get_instance_id();
		const auto alive = [&]() { return ObjectDB::get_instance(id) != nullptr; };
		p_control->set_size(Size2(200, 120));
		p_control->minimum_size_changed();
		p_control->get_combined_minimum_size();
		queue->flush();
		p_control->set_size(Size2(20, 10));
		queue->flush();
		p_control->set_size(Size2(320, 240));
		if (p_control->get_focus_mode() != Control::FOCUS_NONE && p_control->is_visible_in_tree()) {
			p_control->grab_focus();
		}
		const Vector2 mid = p_control->get_global_position() + Vector2(60, 30);
		const Vector2 corner = p_control->get_global_position() + Vector2(310, 230);
		const Ref<InputEvent> events[] = {
			mouse(BUTTON_LEFT, true, mid),
			motion(mid + Vector2(20, 20)),
			mouse(BUTTON_LEFT, false, mid + Vector2(20, 20)),
			mouse(BUTTON_LEFT, true, corner),
			mouse(BUTTON_LEFT, false, corner),
			mouse(BUTTON_RIGHT, true, mid),
			mouse(BUTTON_RIGHT, false, mid),
			mouse(BUTTON_WHEEL_DOWN, true, mid),
			mouse(BUTTON_WHEEL_UP, true, mid),
			pan(),
			key('a'),
			key(KEY_DOWN),
			key(KEY_PAGEDOWN),
			key(KEY_END),
			key(KEY_HOME),
			key('A', true),
			key(SPKEY | 0x2E), // the menu key
			key(KEY_ENTER),
			key(KEY_ESCAPE),
		};
		for (const Ref<InputEvent> &e : events) {
			tree->input_event(e);
			queue->flush();
			if (!alive()) {
				return;
			}
			if (p_control->has_method("_gui_input")) {
				p_control->call("_gui_input", e);
			}
			queue->flush();
			if (!alive()) {
				return;
			}
		}
		tree->iteration(0.1f);
		tree->idle(0.1f);
		queue->flush();
	}

	// Makes a control of the class, frees the nodes p_pick chooses among the ones it made,
	// and runs it on.
	template <class Pick>
	void check_after_loss(const char *p_class, const Pick &p_pick) {
		Control *c = make(p_class);
		ASSERT_NE(c, nullptr);
		const std::vector<StringName> gets = getters(p_class);
		const std::map<std::string, ObjectID> before = objects_answered(c, gets);
		{
			ReportCapture reports;
			for (ObjectID part : p_pick(c)) {
				if (Object *o = ObjectDB::get_instance(part)) {
					free_object(o);
				}
			}
			exercise(c);
			// No error at all; a warning the input earns anywhere (a wheel over a slider
			// that takes no focus) may come, a flood may not.
			int warnings = 0;
			for (const ReportCapture::Report &r : reports.reports) {
				if (r.kind != ERR_KIND_WARNING) {
					ADD_FAILURE() << "reported: " << r.function << ": " << r.condition << " " << r.message;
				} else if (++warnings > 2) {
					ADD_FAILURE() << "warned again: " << r.function << ": " << r.condition << " " << r.message;
				}
			}
		}
		ASSERT_NE(ObjectDB::get_instance(c->get_instance_id()), nullptr);
		const std::map<std::string, ObjectID> after = objects_answered(c, gets);
		for (const auto &g : before) {
			SCOPED_TRACE(g.first);
			const auto now = after.find(g.first);
			ASSERT_NE(now, after.end());
			if (g.second && !ObjectDB::get_instance(g.second)) {
				// Null, or a part made anew on demand (a colour button's picker).
				EXPECT_TRUE(now->second == 0 || ObjectDB::get_instance(now->second) != nullptr)
						<< "a getter answers with a freed part";
			}
		}
		free_object(c);
		queue->flush();
		// A context menu's "Cut" or "Copy" may have filled the clipboard, which outlives
		// the test.
		OS::get_singleton()->set_clipboard(String());
	}
	// Every node the control made, freed alone in a fresh control: a part, or a node
	// inside a part (a dialog's button in its row, a tree's bar inside a file dialog).
	void free_each_node(const char *p_class) {
		Control *probe = make(p_class);
		ASSERT_NE(probe, nullptr);
		// Parts made on first use (a colour button's picker) are made by asking for them.
		objects_answered(probe, getters(p_class));
		std::vector<ObjectID> made;
		descendants(probe, made);
		const size_t count = made.size();
		free_object(probe);
		queue->flush();
		EXPECT_GT(count, 0u);
		for (size_t n = 0; n < count; n++) {
			SCOPED_TRACE(n);
			check_after_loss(p_class, [n](Control *p_control) {
				std::vector<ObjectID> ids;
				descendants(p_control, ids);
				return std::vector<ObjectID>{ n < ids.size() ? ids[n] : ObjectID(0) };
			});
		}
	}

	// The common idiom: `for c in get_children(): c.free()`.
	void free_all_children(const char *p_class) {
		check_after_loss(p_class, [](Control *p_control) {
			std::vector<ObjectID> ids;
			for (int i = 0; i < p_control->get_child_count(); i++) {
				ids.push_back(p_control->get_child(i)->get_instance_id());
			}
			return ids;
		});
	}

	void TestBody() override {}
};

class FreedPartsTest : public FreedPartsFixture, public ::testing::WithParamInterface<const char *> {
protected:
	// A control meeting a freed part draws and lays out in ways nothing else in the run
	// may have: theme textures decode on first use, caches fill. One pass over every class
	// before the counted tests fills them, so that the leak check counts only what leaks
	// every time.
	static void SetUpTestSuite() {
		FreedPartsFixture::SetUpTestSuite();
		FreedPartsFixture warm_up;
		warm_up.SetUp();
		for (const char *cls : PART_MAKERS) {
			warm_up.free_each_node(cls);
			warm_up.free_all_children(cls);
		}
		warm_up.TearDown();
	}
};

TEST_P(FreedPartsTest, EachNodeItMadeFreedAloneLeavesAWorkingControl) {
	free_each_node(GetParam());
}

TEST_P(FreedPartsTest, AllChildrenFreedAtOnceLeaveAWorkingControl) {
	free_all_children(GetParam());
}

INSTANTIATE_TEST_SUITE_P(PartMakers, FreedPartsTest, ::testing::ValuesIn(PART_MAKERS),
		[](const ::testing::TestParamInfo<const char *> &p_info) { return std::string(p_info.param); });

class FreedPartsCallsTest : public FreedPartsFixture {};

// Calls that need the freed part fail cleanly with one report, or do nothing, and what the
// control keeps of its own still answers.
TEST_F(FreedPartsCallsTest, CallsThatNeedTheFreedPart) {
	AcceptDialog *dialog = static_cast<AcceptDialog *>(make("AcceptDialog"));
	free_object(dialog->get_button_row());
	free_object(dialog->get_label());
	{
		ReportCapture reports;
		EXPECT_EQ(dialog->add_button("More", true, "more"), nullptr);
		EXPECT_EQ(dialog->add_cancel(), nullptr);
		ASSERT_EQ(reports.count(), 2u);
		EXPECT_EQ(reports.reports[0].condition, "Parameter \"button_row\" is null.");
		dialog->set_text("gone");
		EXPECT_EQ(text(dialog->get_text()), "");
		EXPECT_EQ(dialog->get_ok(), nullptr);
		EXPECT_EQ(reports.count(), 2u);
	}
	free_object(dialog);

	OptionButton *options = static_cast<OptionButton *>(make("OptionButton"));
	options->add_item("a");
	options->add_item("b");
	options->select(1);
	free_object(options->get_popup());
	{
		ReportCapture reports;
		EXPECT_EQ(options->get_item_count(), 0);
		EXPECT_EQ(options->get_selected(), -1);
		EXPECT_EQ(options->get_selected_id(), 0);
		options->add_item("c");
		EXPECT_EQ(options->get_item_count(), 0);
		EXPECT_EQ(reports.count(), 0u);
		options->set_item_text(0, "x");
		EXPECT_EQ(text(options->get_item_text(0)), "");
		ASSERT_EQ(reports.count(), 2u);
		EXPECT_EQ(reports.reports[0].condition, "Index p_idx = 0 is out of bounds (item_count = 0).");
	}
	free_object(options);

	// State the part held is kept by the control too.
	SpinBox *spin = static_cast<SpinBox *>(make("SpinBox"));
	spin->set_editable(false);
	spin->set_align(LineEdit::ALIGN_RIGHT);
	free_object(spin->get_line_edit());
	EXPECT_FALSE(spin->is_editable());
	EXPECT_EQ(spin->get_align(), int(LineEdit::ALIGN_RIGHT));
	free_object(spin);

	LineEdit *line = static_cast<LineEdit *>(make("LineEdit"));
	line->cursor_set_blink_speed(2);
	free_object(line->get_caret_blink_timer());
	EXPECT_EQ(line->cursor_get_blink_speed(), 2.0f);
	free_object(line);
	queue->flush();
}

} // namespace
