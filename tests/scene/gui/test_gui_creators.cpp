#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/project_settings.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/gui/dialogs.h"
#include "scene/gui/progress_bar.h"
#include "scene/gui/slider.h"
#include "scene/register_scene_types.h"
#include "tests/test_utils.h"

namespace {

std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

// The GUI classes made by name as a scene file or a script makes them: each under its
// parent, each a whole object of its class, those without a script interface of their
// own answering only with their bases' methods.
TEST(GuiCreators, EveryClassIsMadeByNameUnderItsParent) {
	struct Case {
		const char *name;
		const char *parent;
		bool own_methods;
	};
	const Case cases[] = {
		{ "MarginContainer", "Container", false },
		{ "WindowDialog", "Popup", true },
		{ "PopupDialog", "Popup", false },
		{ "RichTextEffect", "Resource", false },
		{ "RichTextLabel", "Control", true },
		{ "MenuButton", "Button", true },
		{ "PopupPanel", "Popup", false },
		{ "Popup", "Control", true },
		{ "VSlider", "Slider", false },
		{ "HSlider", "Slider", false },
		{ "ProgressBar", "Range", true },
		{ "ItemList", "Control", true },
		{ "FileDialog", "ConfirmationDialog", true },
		{ "ConfirmationDialog", "AcceptDialog", true },
		{ "AcceptDialog", "WindowDialog", true },
		{ "CharFXTransform", "Reference", true },
		{ "ColorPicker", "BoxContainer", true },
		{ "SpinBox", "Range", true },
		{ "OptionButton", "Button", true },
		{ "PopupMenu", "Popup", true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(text(ClassDB::get_parent_class(c.name)), c.parent);
		List<MethodSignature> own;
		ClassDB::get_method_list(c.name, &own, true);
		EXPECT_EQ(!own.empty(), c.own_methods);
		Object *o = ClassDB::instance(c.name);
		ASSERT_NE(o, nullptr);
		EXPECT_EQ(text(o->get_class()), c.name);
		EXPECT_EQ(text(o->get_class_name()), c.name);
		EXPECT_TRUE(o->is_class(c.parent));
		EXPECT_TRUE(o->is_class("Object"));
		if (Reference *r = Object::cast_to<Reference>(o)) {
			EXPECT_TRUE(r->init_ref());
			EXPECT_TRUE(r->unreference());
		}
		free_object(o);
	}

	// The confirmation dialog adds exactly one method, and finds it on its objects.
	List<MethodSignature> own;
	ClassDB::get_method_list("ConfirmationDialog", &own, true);
	ASSERT_EQ(own.size(), 1);
	EXPECT_EQ(text(own.front()->get().name), "get_cancel");
	Object *confirm = ClassDB::instance("ConfirmationDialog");
	EXPECT_TRUE(confirm->has_method("get_cancel"));
	EXPECT_EQ(confirm->call("get_cancel").operator Object *(), static_cast<ConfirmationDialog *>(confirm)->get_cancel());
	free_object(confirm);

	// What the creators of the bars and sliders set beyond their bases.
	ProgressBar *bar = static_cast<ProgressBar *>(ClassDB::instance("ProgressBar"));
	EXPECT_DOUBLE_EQ(bar->get_step(), 0.01);
	EXPECT_TRUE(bar->is_percent_visible());
	EXPECT_EQ(bar->get_v_size_flags(), 0);
	free_object(bar);
	Slider *h = static_cast<Slider *>(ClassDB::instance("HSlider"));
	EXPECT_EQ(h->get_v_size_flags(), 0);
	free_object(h);
	Slider *v = static_cast<Slider *>(ClassDB::instance("VSlider"));
	EXPECT_EQ(v->get_h_size_flags(), 0);
	free_object(v);
}

// "gui/common/swap_ok_cancel" is read once, when the scene classes are registered: it
// puts the cancel buttons of later dialogs on the right of the row.
TEST(GuiCreators, TheSwapSettingIsReadAtRegistration) {
	struct Case {
		bool swap;
		std::vector<std::string> row;
	};
	const Case cases[] = {
		{ false, { "|", "Cancel", "|", "OK", "|" } },
		{ true, { "|", "OK", "|", "Cancel", "|" } },
	};
	unregister_scene_types();
	ProjectSettings *settings = new_object<ProjectSettings>();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.swap);
		settings->set_setting("gui/common/swap_ok_cancel", c.swap);
		register_scene_types();
		settings->set_setting("gui/common/swap_ok_cancel", !c.swap);
		ConfirmationDialog *d = static_cast<ConfirmationDialog *>(ClassDB::instance("ConfirmationDialog"));
		std::vector<std::string> row;
		HBoxContainer *buttons = d->get_button_row();
		for (int i = 0; i < buttons->get_child_count(); i++) {
			const Button *b = Object::cast_to<Button>(buttons->get_child(i));
			row.push_back(b ? text(b->get_text()) : "|");
		}
		EXPECT_EQ(row, c.row);
		free_object(d);
		unregister_scene_types();
	}
	free_object(settings);
	ClassDB::cleanup_defaults();
	AcceptDialog::set_swap_ok_cancel(false);
	register_scene_types();
}

} // namespace
