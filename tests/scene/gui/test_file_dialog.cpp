#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/dictionary.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/project_settings.h"
#include "scene/gui/box_container.h"
#include "scene/gui/file_dialog.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/tool_button.h"
#include "scene/gui/tree.h"
#include "tests/core/os/temp_dir.h"
#include "tests/scene/gui/popup_test_support.h"

namespace {

// Goes through UTF-8, so names beyond ASCII compare byte for byte with the escaped literals in the
// tests.
std::string str(const String &p_text) {
	return p_text.utf8().get_data();
}

// Every entry below a folder, as "path" lines, to show that nothing was made anywhere.
void list_below(const std::string &p_dir, const std::string &p_prefix, std::vector<std::string> &r_out) {
	DirAccess *da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	// A folder that cannot be entered adds nothing to the result, and the access object is freed
	// on this way out too.
	if (da->change_dir(String::utf8(p_dir.c_str())) != OK) {
		free_object(da);
		return;
	}
	da->list_dir_begin();
	// Entries are collected first, so this folder's access object is already freed when the
	// recursion opens the next one.
	std::vector<std::pair<std::string, bool>> entries;
	for (String n = da->get_next(); !n.empty(); n = da->get_next()) {
		// Following "." or ".." would make the recursion endless.
		if (n != "." && n != "..") {
			// The folder and link flags describe the entry get_next() gave last, so they are read
			// inside the loop. A link is listed but not entered: "proj/link_out" gets one line and
			// nothing below it.
			entries.emplace_back(str(n), da->current_is_dir() && !da->current_is_link());
		}
	}
	da->list_dir_end();
	free_object(da);
	for (const auto &e : entries) {
		// With an empty starting prefix, the nested folders give "proj", "proj/zdir" and
		// "proj/zdir/sub".
		r_out.push_back(p_prefix + e.first);
		if (e.second) {
			list_below(p_dir + "/" + e.first, p_prefix + e.first + "/", r_out);
		}
	}
}

class FileDialogTest : public PopupFixture {
protected:
	// As a member it outlives TearDown(), so the folders are still there while the dialog is taken
	// down.
	TempDir tmp;
	FileDialog *dialog = nullptr;
	SignalRecorder *recorder = nullptr;

	void SetUp() override {
		PopupFixture::SetUp();
		// The project folder, and beside it a folder that must stay out of reach.
		tmp.mkdir("proj");
		tmp.mkdir("outside");
		tmp.write("outside/secret.txt", "x");
		// Names chosen to exercise the dialog: a9 and a10 for number order, B2 and b for letter
		// case, a leading dot for hiding, notes.txt for the filters and icon.png for overwriting.
		for (const char *f : { "b.png", "B2.png", "a10.png", "a9.png", "notes.txt", ".hidden.png", "icon.png" }) {
			tmp.write(std::string("proj/") + f, "x");
		}
		tmp.write("proj/\xc3\xa9t\xc3\xa9 \xe2\x98\x83.png", "x");
		tmp.mkdir("proj/zdir");
		tmp.mkdir("proj/Adir");
		tmp.mkdir("proj/zdir/sub");
		tmp.mkdir("proj/.git");
		// The link sits inside the project but leads to its sibling, so it is listed like a folder
		// and yet must not be entered.
		EXPECT_EQ(symlink((tmp / "outside").c_str(), (tmp / "proj/link_out").c_str()), 0);
		settings->set_resource_path(String::utf8((tmp / "proj").c_str()));

		dialog = make_node<FileDialog>("dialog");
		root->add_child(dialog);
		recorder = new_object<SignalRecorder>();
		for (const char *s : { "file_selected", "files_selected", "dir_selected" }) {
			dialog->connect(s, recorder, "_on1", SignalRecorder::bound(s));
		}
		// The log is not part of the fixture, so lines left by an earlier test would be compared
		// with this one's.
		button_log().clear();
	}

	void TearDown() override {
		// The recorder was never added to the node tree, so it has to be freed by hand.
		free_object(recorder);
		PopupFixture::TearDown();
		settings = nullptr;
		button_log().clear();
	}

	void open() {
		dialog->popup_centered(Size2(600, 400));
		queue->flush();
	}

	// Top-level rows in the order shown. A tree without a root gives an empty list, the same as an
	// empty folder.
	std::vector<std::string> listing() {
		std::vector<std::string> out;
		TreeItem *r = dialog->get_tree_control()->get_root();
		for (TreeItem *i = r ? r->get_children() : nullptr; i; i = i->get_next()) {
			out.push_back(str(i->get_text(0)));
		}
		return out;
	}

	// Gives the first row with this text, or null if there is none; tests that use the result
	// directly rely on the name being listed.
	TreeItem *item(const std::string &p_name) {
		TreeItem *r = dialog->get_tree_control()->get_root();
		for (TreeItem *i = r ? r->get_children() : nullptr; i; i = i->get_next()) {
			if (str(i->get_text(0)) == p_name) {
				return i;
			}
		}
		return nullptr;
	}

	// Reads the button and not get_filters(), so the rows the dialog adds itself, such as "All
	// Files (*)", are seen too.
	std::vector<std::string> filter_items() {
		std::vector<std::string> out;
		OptionButton *f = dialog->get_filter_button();
		for (int i = 0; i < f->get_item_count(); i++) {
			out.push_back(str(f->get_item_text(i)));
		}
		return out;
	}

	// Walks the whole temporary folder, so something made in "outside" would show up as well as
	// something made in "proj".
	std::vector<std::string> project_tree() {
		std::vector<std::string> out;
		list_below(tmp.path(), "", out);
		return out;
	}

	Ref<InputEventKey> key(uint32_t p_code, bool p_ctrl = false) {
		Ref<InputEventKey> k;
		k.create_new();
		k->set_scancode(p_code);
		k->set_pressed(true);
		k->set_control(p_ctrl);
		return k;
	}
};

// The file dialog opens through the window dialog's fit to the viewport: a ratio past the
// int range and a minimum size of no number leave it at whole pixels inside the viewport.
TEST_F(FileDialogTest, OpeningAtSizesOfNoNumberOrPastTheIntRangeStaysInTheViewport) {
	// The largest 32-bit int as a ratio: multiplied by a viewport of 1024 by 600 it goes far past
	// what an int holds.
	dialog->popup_centered_ratio(2147483647);
	queue->flush();
	EXPECT_EQ(dialog->get_position(), Vector2(0, 0));
	dialog->hide();
	dialog->set_resizable(true);
	dialog->popup_centered_ratio(2147483647);
	queue->flush();
	// Once resizable, the dialog is checked for its size too: it must fill the viewport exactly.
	EXPECT_EQ(dialog->get_rect(), Rect2(0, 0, 1024, 600));
	dialog->hide();
	// The file list reports the scroll page of no number that such a size gives.
	ReportCapture capture;
	dialog->popup_centered_minsize(Size2(NAN, NAN));
	queue->flush();
	// NaN is equal to nothing, itself included, so this also shows that the position is made of
	// real numbers.
	EXPECT_EQ(dialog->get_position(), Vector2(0, 0));
}

TEST_F(FileDialogTest, ANewDialogSavesWithEveryFileAccepted) {
	EXPECT_EQ(str(dialog->get_title()), "Save a File");
	EXPECT_EQ(dialog->get_mode(), FileDialog::MODE_SAVE_FILE);
	EXPECT_EQ(str(dialog->get_ok()->get_text()), "OK");
	EXPECT_FALSE(dialog->get_ok()->is_disabled());
	// OK must not close the dialog by itself: a refused entry leaves it open, and an accepted one
	// hides it after the report.
	EXPECT_FALSE(dialog->get_hide_on_ok());
	EXPECT_EQ(filter_items(), std::vector<std::string>({ "All Files (*)" }));
	EXPECT_FALSE(dialog->get_drive_button()->is_visible());
	EXPECT_TRUE(dialog->get_make_dir_button()->is_visible());
	EXPECT_EQ(str(dialog->get_current_dir()), "res://");
	// Nothing has been listed before the first opening, so the list still counts as out of date.
	EXPECT_TRUE(dialog->is_invalidated());

	// The top row: go up, "Path:", drive box, drives, path, refresh, hidden, shortcuts, folder.
	Node *top = dialog->get_vbox()->get_child(0);
	// Stops the test here on a wrong count, since the children are then fetched by index up to 8.
	ASSERT_EQ(top->get_child_count(), 9);
	EXPECT_EQ(str(static_cast<Label *>(top->get_child(1))->get_text()), "Path:");
	EXPECT_EQ(top->get_child(3), dialog->get_drive_button());
	EXPECT_EQ(top->get_child(4), dialog->get_path_edit());
	EXPECT_EQ(top->get_child(6), dialog->get_hidden_files_button());
	EXPECT_EQ(top->get_child(8), dialog->get_make_dir_button());
	EXPECT_EQ(str(dialog->get_make_dir_button()->get_text()), "Create Folder");
	EXPECT_EQ(str(dialog->get_make_dir_error_dialog()->get_text()), "Could not create folder.");
	EXPECT_EQ(str(dialog->get_extension_error_dialog()->get_text()), "Must use a valid extension.");
}

TEST_F(FileDialogTest, FilterItemsByCount) {
	struct Case {
		std::vector<const char *> filters;
		std::vector<std::string> items;
	};
	// A filter is patterns, then a description after ";", both trimmed, and a third field is
	// dropped. Without ";" the pattern serves as its own label, while an empty description leaves
	// just the parentheses. Two filters bring in a joined "All Recognized" row at the top; none or
	// one do not.
	const Case cases[] = {
		{ {}, { "All Files (*)" } },
		{ { "*.png" }, { "*.png (*.png)", "All Files (*)" } },
		{ { "*.txt;" }, { "(*.txt)", "All Files (*)" } },
		{ { " *.png, *.jpg ; Images ; extra", "*.txt" },
				{ "All Recognized (*.png, *.jpg, *.txt)", "Images (*.png, *.jpg)", "*.txt (*.txt)", "All Files (*)" } },
	};
	for (const Case &c : cases) {
		PoolVector<String> f;
		for (const char *s : c.filters) {
			f.push_back(s);
		}
		dialog->set_filters(f);
		EXPECT_EQ(filter_items(), c.items);
		EXPECT_EQ(dialog->get_filter_button()->get_selected(), 0);
	}
	dialog->clear_filters();
	for (int i = 1; i <= 7; i++) {
		dialog->add_filter(String("*.e") + String::num(i) + " ; E");
	}
	// Five of the seven patterns are spelled out and the rest become "...". The count below covers
	// the added filters alone, not the dialog's own rows.
	EXPECT_EQ(filter_items()[0], "All Recognized (*.e1, *.e2, *.e3, *.e4, *.e5, ...)");
	EXPECT_EQ(dialog->get_filters().size(), 7);
}

TEST_F(FileDialogTest, ListingIsNaturalFoldersFirstAndFiltered) {
	dialog->set_mode(FileDialog::MODE_OPEN_FILE);
	open();
	EXPECT_FALSE(dialog->is_invalidated());
	// Folders come first, the link among them. Digits compare as numbers, so a9 precedes a10, and
	// case is ignored, so B2.png follows a10.png instead of leading the files. Dot names are left
	// out.
	const std::vector<std::string> all = { "Adir", "link_out", "zdir", "a9.png", "a10.png", "B2.png", "b.png", "icon.png",
		"notes.txt", "\xc3\xa9t\xc3\xa9 \xe2\x98\x83.png" };
	EXPECT_EQ(listing(), all);

	// Hidden entries on request; the pattern matches without regard to case.
	dialog->set_show_hidden_files(true);
	// The list is read with no flush or reopening in between, so the setter has to refill it
	// before it returns.
	EXPECT_EQ(listing()[0], ".git");
	EXPECT_NE(item(".hidden.png"), nullptr);
	EXPECT_FALSE(dialog->get_hidden_files_button()->is_pressed());
	dialog->set_show_hidden_files(false);
	dialog->add_filter("*.PNG ; Images");
	EXPECT_EQ(item("notes.txt"), nullptr);
	EXPECT_NE(item("B2.png"), nullptr);
	// Patterns apply to files only; a folder stays listed whatever its name.
	EXPECT_NE(item("zdir"), nullptr);
}

TEST_F(FileDialogTest, EachModeChoosesAndReportsBeforeHiding) {
	open();
	// Hiding goes into the same log as the choices, so the order of the lines proves that the
	// report came first.
	dialog->connect("popup_hide", recorder, "_on0", SignalRecorder::bound("hide"));

	dialog->set_mode(FileDialog::MODE_OPEN_FILE);
	dialog->get_line_edit()->set_text("missing.png");
	dialog->_action_pressed();
	// An empty log shows two things: no file was reported and the dialog did not hide.
	EXPECT_TRUE(button_log().empty());
	dialog->get_line_edit()->set_text("b.png");
	// Goes through the OK button's own signal, so the connection to the dialog is tested along
	// with the handler.
	dialog->get_ok()->emit_signal("pressed");
	EXPECT_EQ(button_log(), std::vector<std::string>({ "file_selected res://b.png", "hide" }));

	struct Case {
		FileDialog::Mode mode;
		const char *file;
		const char *select;
		const char *expected;
	};
	const Case cases[] = {
		{ FileDialog::MODE_OPEN_ANY, "a9.png", nullptr, "file_selected res://a9.png" },
		{ FileDialog::MODE_OPEN_ANY, "nothing", nullptr, "dir_selected res://" },
		{ FileDialog::MODE_OPEN_DIR, "", nullptr, "dir_selected res://" },
		{ FileDialog::MODE_OPEN_DIR, "", "zdir", "dir_selected res://zdir" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.expected);
		button_log().clear();
		dialog->set_mode(c.mode);
		// The previous round left a listing made for another mode; marking it out of date makes
		// the next opening read the folder again.
		dialog->invalidate();
		open();
		dialog->get_line_edit()->set_text(c.file);
		if (c.select) {
			item(c.select)->select(0);
			// Lets the work queued by the selection run before the button's text is read.
			queue->flush();
			EXPECT_EQ(str(dialog->get_ok()->get_text()), "Select This Folder");
		}
		dialog->_action_pressed();
		EXPECT_EQ(button_log(), std::vector<std::string>({ c.expected, "hide" }));
	}

	// In folder mode files are shown disabled and cannot be chosen.
	dialog->set_mode(FileDialog::MODE_OPEN_DIR);
	dialog->invalidate();
	open();
	EXPECT_FALSE(item("b.png")->is_selectable(0));
	EXPECT_EQ(str(dialog->get_ok()->get_text()), "Select Current Folder");
	EXPECT_FALSE(dialog->get_file_box()->is_visible());
}

// Only files are reported by a multiple choice; folders among it are left out.
TEST_F(FileDialogTest, MultipleChoiceReportsFilesOnly) {
	dialog->set_mode(FileDialog::MODE_OPEN_FILES);
	open();
	Tree *tree = dialog->get_tree_control();
	EXPECT_EQ(tree->get_select_mode(), Tree::SELECT_MULTI);
	// Clears the first row, Adir, so that zdir is the only one selected.
	tree->get_root()->get_children()->deselect(0);
	item("zdir")->select(0);
	dialog->_action_pressed();
	EXPECT_TRUE(button_log().empty());
	EXPECT_TRUE(dialog->is_visible());

	// zdir is still selected from the step above, so its absence from the report shows that
	// folders are dropped even beside files.
	for (const char *n : { "a9.png", "b.png", "notes.txt" }) {
		item(n)->select(0);
	}
	dialog->_action_pressed();
	EXPECT_EQ(button_log(), std::vector<std::string>({ "files_selected [res://a9.png, res://b.png, res://notes.txt]" }));
	EXPECT_FALSE(dialog->is_visible());
}

TEST_F(FileDialogTest, SavingCompletesTheNameAndAsksBeforeOverwriting) {
	dialog->add_filter("*.png ; Images");
	open();
	struct Case {
		const char *typed;
		const char *expected;
		const char *shown;
	};
	// The check matches without regard to case, as the listing does.
	const Case cases[] = {
		{ "picture", "file_selected res://picture.png", "picture.png" },
		{ "PHOTO.PNG", "file_selected res://PHOTO.PNG", "PHOTO.PNG" },
	};
	// "picture" does not fit "*.png" and gets ".png" added, while "PHOTO.PNG" fits and stays as
	// typed. Neither file exists, so no question is asked.
	for (const Case &c : cases) {
		button_log().clear();
		open();
		dialog->get_line_edit()->set_text(c.typed);
		dialog->_action_pressed();
		EXPECT_EQ(button_log(), std::vector<std::string>({ c.expected }));
		EXPECT_EQ(str(dialog->get_line_edit()->get_text()), c.shown);
	}

	// "icon" becomes "icon.png", which exists: nothing until the question is confirmed.
	button_log().clear();
	open();
	dialog->get_line_edit()->set_text("icon");
	dialog->_action_pressed();
	EXPECT_TRUE(button_log().empty());
	EXPECT_EQ(str(dialog->get_line_edit()->get_text()), "icon.png");
	EXPECT_TRUE(dialog->get_overwrite_dialog()->is_visible());
	EXPECT_EQ(str(dialog->get_overwrite_dialog()->get_text()), "File Exists, Overwrite?");
	dialog->get_overwrite_dialog()->get_ok()->emit_signal("pressed");
	EXPECT_EQ(button_log(), std::vector<std::string>({ "file_selected res://icon.png" }));

	// "All Recognized" refuses a name that fits none of the patterns.
	dialog->add_filter("*.jpg");
	button_log().clear();
	open();
	// Two filters make "All Recognized (*.png, *.jpg)" the selected row. It names no single
	// extension to add, so "name.txt" is refused instead of completed.
	dialog->get_line_edit()->set_text("name.txt");
	dialog->_action_pressed();
	EXPECT_TRUE(button_log().empty());
	EXPECT_TRUE(dialog->get_extension_error_dialog()->is_visible());
}

TEST_F(FileDialogTest, ANewFolderIsMadeOnlyInTheCurrentDirectory) {
	open();
	const std::vector<std::string> before = project_tree();
	ReportCapture capture;
	// Covers climbing out, an absolute path, both slashes, a colon, the two dot names and a name
	// that is empty once trimmed.
	for (const char *name : { "../x", "/abs", "a/b", "a\\b", "c:d", ".", "..", "  " }) {
		SCOPED_TRACE(name);
		// Hidden before each attempt, or the error left by the previous name would satisfy the
		// check.
		dialog->get_make_dir_error_dialog()->hide();
		dialog->get_make_dir_name_edit()->set_text(name);
		dialog->_make_dir_confirm();
		EXPECT_TRUE(dialog->get_make_dir_error_dialog()->is_visible());
		EXPECT_EQ(str(dialog->get_make_dir_name_edit()->get_text()), "");
		EXPECT_EQ(str(dialog->get_current_dir()), "res://");
	}
	EXPECT_EQ(project_tree(), before);
	struct stat st;
	// "/abs" would lie outside the temporary folder, where the comparison above cannot see it.
	EXPECT_NE(stat("/abs", &st), 0);

	// Enter in the name line confirms the folder dialog.
	dialog->get_make_dir_name_edit()->set_text(" new ");
	// The spaces are trimmed, so the folder is "new", and the dialog moves into it once it is
	// made.
	dialog->get_make_dir_name_edit()->emit_signal("text_entered", String(" new "));
	EXPECT_TRUE(tmp.exists("proj/new"));
	ASSERT_EQ(stat((tmp / "proj/new").c_str(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	EXPECT_EQ(str(dialog->get_current_dir()), "res://new");
}

// Typed paths, "..", absolute paths and a link leading out all leave the dialog in its root.
TEST_F(FileDialogTest, NavigationStaysInsideTheProject) {
	open();
	ReportCapture capture;
	// The last path goes down one level and up two, which ends beside the project: zdir, proj,
	// then its parent.
	for (const char *typed : { "..", "../outside", "/", "res://../outside", "link_out", "zdir/../../outside" }) {
		SCOPED_TRACE(typed);
		// Starts every round from the root, so a move made by one path cannot affect the next.
		dialog->_dir_entered("res://");
		dialog->_dir_entered(typed);
		EXPECT_EQ(str(dialog->get_current_dir()), "res://");
		// The path line is set back to the real folder and does not keep the refused text.
		EXPECT_EQ(str(dialog->get_path_edit()->get_text()), "res://");
	}
	dialog->_dir_entered(String::utf8((tmp / "outside").c_str()));
	EXPECT_EQ(str(dialog->get_current_dir()), "res://");
	EXPECT_EQ(item("secret.txt"), nullptr);

	// An ordinary subfolder is accepted, so the refusals above do not come from refusing
	// everything.
	dialog->_dir_entered("zdir");
	EXPECT_EQ(str(dialog->get_current_dir()), "res://zdir");
	dialog->_go_up();
	EXPECT_EQ(str(dialog->get_current_dir()), "res://");

	// A file name that climbs out is not reported.
	dialog->set_mode(FileDialog::MODE_OPEN_FILE);
	// secret.txt exists on disk, so its absence from the log cannot be put down to a missing file.
	for (const char *typed : { "../outside/secret.txt", "zdir/../../outside/secret.txt" }) {
		dialog->get_line_edit()->set_text(typed);
		dialog->_action_pressed();
	}
	dialog->set_mode(FileDialog::MODE_SAVE_FILE);
	// Saving accepts names that do not exist yet, so only the path can be the reason for refusing
	// this one.
	dialog->get_line_edit()->set_text("../outside/made.txt");
	dialog->_action_pressed();
	EXPECT_TRUE(button_log().empty());
}

TEST_F(FileDialogTest, KeysActOnlyForTheTopModalDialog) {
	dialog->set_mode(FileDialog::MODE_OPEN_FILE);
	dialog->set_current_dir("zdir");
	dialog->popup_centered(Size2(600, 400));
	queue->flush();
	EXPECT_EQ(str(dialog->get_current_dir()), "res://zdir");
	// The handler is called directly, so the dialog itself has to decide whether the key is meant
	// for it.
	dialog->_unhandled_input(key('H', true));
	EXPECT_TRUE(dialog->is_showing_hidden_files());
	EXPECT_TRUE(dialog->get_hidden_files_button()->is_pressed());
	dialog->_unhandled_input(key('H', true));
	EXPECT_FALSE(dialog->is_showing_hidden_files());
	EXPECT_FALSE(dialog->get_hidden_files_button()->is_pressed());

	dialog->get_line_edit()->set_text("x");
	// This key moves up one folder, from zdir to the root, and empties the file name line.
	dialog->_unhandled_input(key(SPKEY | 0x04));
	EXPECT_EQ(str(dialog->get_current_dir()), "res://");
	EXPECT_EQ(str(dialog->get_line_edit()->get_text()), "");

	// Pressing the toggle sets the property; the property does not move the toggle.
	dialog->get_hidden_files_button()->set_pressed(true);
	EXPECT_TRUE(dialog->is_showing_hidden_files());
	dialog->set("show_hidden_files", false);
	EXPECT_TRUE(dialog->get_hidden_files_button()->is_pressed());

	dialog->hide();
	// The property is false at this point, so a hidden dialog that acted on the key would turn it
	// to true.
	dialog->_unhandled_input(key('H', true));
	EXPECT_FALSE(dialog->is_showing_hidden_files());
}

TEST_F(FileDialogTest, ScriptInterfaceAndRangeErrors) {
	// A backslash separates folders as a slash does, so the last part, "c.txt", becomes the file
	// and the rest the folder.
	dialog->set_current_path("zdir/sub\\c.txt");
	EXPECT_EQ(str(dialog->get_current_dir()), "res://zdir/sub");
	EXPECT_EQ(str(dialog->get_current_file()), "c.txt");
	// Without a separator only the file name changes and the folder stays.
	dialog->set_current_path("name");
	EXPECT_EQ(str(dialog->get_current_file()), "name");
	EXPECT_EQ(str(dialog->get_current_path()), "res://zdir/sub/name");

	ReportCapture capture;
	// Both values are one past the last valid one, 4 for modes and 2 for access. Each is refused
	// with one report and changes nothing.
	dialog->set_mode(FileDialog::Mode(5));
	dialog->set_access(FileDialog::Access(3));
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_EQ(dialog->get_mode(), FileDialog::MODE_SAVE_FILE);
	DirAccess *before = dialog->get_dir_access();
	// Setting the access already in use keeps the same directory object, and with it the current
	// folder.
	dialog->set_access(FileDialog::ACCESS_RESOURCES);
	EXPECT_EQ(dialog->get_dir_access(), before);
	EXPECT_EQ(str(dialog->get_current_dir()), "res://zdir/sub");

	dialog->set("mode", int(FileDialog::MODE_OPEN_FILES));
	EXPECT_EQ(str(dialog->get_title()), "Open File(s)");
	// From here a mode change leaves the title alone, but the OK button's text still follows the
	// mode.
	dialog->set_mode_overrides_title(false);
	dialog->set_mode(FileDialog::MODE_OPEN_DIR);
	EXPECT_EQ(str(dialog->get_title()), "Open File(s)");
	EXPECT_EQ(str(dialog->get_ok()->get_text()), "Select Current Folder");
	EXPECT_EQ(ClassDB::get_integer_constant("FileDialog", "ACCESS_FILESYSTEM"), 2);
	EXPECT_EQ(ClassDB::get_integer_constant("FileDialog", "MODE_SAVE_FILE"), 4);
	EXPECT_TRUE(dialog->has_signal("files_selected"));
}

} // namespace
