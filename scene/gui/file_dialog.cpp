/*
 * Builds a file chooser over one DirAccess, which holds the current directory; the path field,
 * drive button and tree show its state. Navigation changes that directory, then relists and
 * refreshes the path, while the filter choice decides which files are listed. Changes made while
 * the dialog is hidden set a flag, and post_popup does the listing at the next opening. OK, Enter
 * in the file field and activating a file meet in _action_pressed, which checks the choice against
 * the mode, emits one signal and hides. Scripts may free child nodes, so methods fetch them
 * through their parts and test for null.
 */
#include "scene/gui/file_dialog.h"

#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/translation.h"
#include "scene/gui/box_container.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/option_button.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/tool_button.h"
#include "scene/gui/tree.h"
#include "scene/main/viewport.h"

#include <algorithm>
#include <vector>

namespace {

// Scancodes that _unhandled_input compares with those of key events; the letter key uses its
// uppercase character code.
constexpr uint32_t K_BACKSPACE = SPKEY | 0x04;
constexpr uint32_t K_F5 = SPKEY | 0x20;
constexpr uint32_t K_H = 'H';

// A filter is written as "patterns ; description". The part before the semicolon is taken, so
// "*.png, *.jpg ; Images" gives "*.png, *.jpg".
String filter_patterns_text(const String &p_filter) {
	return p_filter.field_at(";", 0).strip_edges();
}

// Gives the pattern whose extension stands for the whole filter when a file name is rewritten:
// "*.png, *.jpg ; Images" gives "*.png".
String first_pattern(const String &p_filter) {
	return filter_patterns_text(p_filter).field_at(",", 0).strip_edges();
}

// A directory object of the kind. One for the project or the user data starts at its root,
// not wherever the process happens to be, so that nothing outside the root is ever shown.
DirAccess *create_dir_access(DirAccess::AccessType p_kind) {
	// The caller owns the returned object and frees it with free_object. For file system access it
	// is handed back in whatever directory it starts in.
	DirAccess *da = DirAccess::create(p_kind);
	if (da && p_kind == DirAccess::ACCESS_RESOURCES) {
		da->change_dir("res://");
	} else if (da && p_kind == DirAccess::ACCESS_USERDATA) {
		da->change_dir("user://");
	}
	return da;
}

} // namespace

// Splits the pattern half into trimmed pieces: "*.png, *.jpg ; Images" gives "*.png" and "*.jpg".
Vector<String> FileDialog::filter_patterns(const String &p_filter) {
	Vector<String> out;
	const String text = filter_patterns_text(p_filter);
	// A filter with nothing before its semicolon gives an empty list rather than a list holding
	// one empty pattern. _action_pressed tests for that before it reads the first pattern.
	if (text.empty()) {
		return out;
	}
	const Vector<String> pieces = text.split(",");
	for (int i = 0; i < pieces.size(); i++) {
		out.push_back(pieces[i].strip_edges());
	}
	return out;
}

String FileDialog::filter_description(const String &p_filter) {
	if (p_filter.find(";") < 0) {
		return p_filter.strip_edges();
	}
	return p_filter.field_at(";", 1).strip_edges();
}

// ---- Construction ----

FileDialog::FileDialog() {
	mode_overrides_title = true;
	show_hidden_files = false;

	VBoxContainer *vbox = new_object<VBoxContainer>();
	// The part only remembers the node; the add_child call puts it in the tree. Later code calls
	// get() on the part and must expect null if the node has been freed.
	vbox_part = vbox;
	add_child(vbox);

	mode = MODE_SAVE_FILE;
	set_title(tool_tr("Save a File"));

	HBoxContainer *top = new_object<HBoxContainer>();
	ToolButton *go_up_button = new_object<ToolButton>();
	go_up_button_part = go_up_button;
	go_up_button->set_tooltip(tool_tr("Go to parent folder."));
	top->add_child(go_up_button);
	// Signals are connected by method name, so each handler named in this constructor must also be
	// bound in register_methods.
	go_up_button->connect("pressed", this, "_go_up");

	Label *path_label = new_object<Label>();
	path_label->set_text(tool_tr("Path:"));
	top->add_child(path_label);
	HBoxContainer *drive_box = new_object<HBoxContainer>();
	drive_box_part = drive_box;
	top->add_child(drive_box);
	OptionButton *drive_button = new_object<OptionButton>();
	drive_button_part = drive_button;
	drive_button->connect("item_selected", this, "_select_drive");
	top->add_child(drive_button);

	LineEdit *path_edit = new_object<LineEdit>();
	path_edit_part = path_edit;
	top->add_child(path_edit);
	path_edit->set_h_size_flags(SIZE_EXPAND_FILL);

	ToolButton *refresh_button = new_object<ToolButton>();
	refresh_button_part = refresh_button;
	refresh_button->set_tooltip(tool_tr("Refresh files."));
	refresh_button->connect("pressed", this, "_update_file_list");
	top->add_child(refresh_button);

	ToolButton *hidden_files_button = new_object<ToolButton>();
	hidden_files_button_part = hidden_files_button;
	hidden_files_button->set_toggle_mode(true);
	hidden_files_button->set_pressed(show_hidden_files);
	hidden_files_button->set_tooltip(tool_tr("Toggle the visibility of hidden files."));
	hidden_files_button->connect("toggled", this, "set_show_hidden_files");
	top->add_child(hidden_files_button);

	// An empty box that keeps a place in the top row: update_drives moves the drive button here
	// when drives act as shortcuts, and into the box beside the path label otherwise.
	HBoxContainer *shortcut_box = new_object<HBoxContainer>();
	shortcut_box_part = shortcut_box;
	top->add_child(shortcut_box);
	Button *make_dir_button = new_object<Button>();
	make_dir_button_part = make_dir_button;
	make_dir_button->set_text(tool_tr("Create Folder"));
	make_dir_button->connect("pressed", this, "_make_dir");
	top->add_child(make_dir_button);
	vbox->add_child(top);

	Tree *tree = new_object<Tree>();
	tree_part = tree;
	tree->set_hide_root(true);
	vbox->add_labelled_child(tool_tr("Directories & Files:"), tree, true);

	HBoxContainer *file_box = new_object<HBoxContainer>();
	file_box_part = file_box;
	Label *file_label = new_object<Label>();
	file_label->set_text(tool_tr("File:"));
	file_box->add_child(file_label);
	LineEdit *file_edit = new_object<LineEdit>();
	file_edit_part = file_edit;
	file_edit->set_stretch_ratio(4.0f);
	file_edit->set_h_size_flags(SIZE_EXPAND_FILL);
	file_box->add_child(file_edit);
	OptionButton *filter_button = new_object<OptionButton>();
	filter_button_part = filter_button;
	filter_button->set_stretch_ratio(3.0f);
	filter_button->set_h_size_flags(SIZE_EXPAND_FILL);
	filter_button->set_clip_text(true);
	filter_button->update();
	filter_button->minimum_size_changed();
	file_box->add_child(filter_button);
	vbox->add_child(file_box);

	// Access starts at the project root. Both the directory object and the access field must be
	// set before update_drives, which reads them and hides the drive button for anything but the
	// file system.
	dir_access = create_dir_access(DirAccess::ACCESS_RESOURCES);
	access = ACCESS_RESOURCES;
	update_drives();

	connect("confirmed", this, "_action_pressed");
	// The two selection signals are deferred, so the handlers run after the tree has finished its
	// own selection work and read the settled selection from it.
	tree->connect("multi_selected", this, "_tree_multi_selected", Vector<Variant>(), CONNECT_DEFERRED);
	tree->connect("cell_selected", this, "_tree_selected", Vector<Variant>(), CONNECT_DEFERRED);
	tree->connect("item_activated", this, "_tree_item_activated");
	tree->connect("nothing_selected", this, "deselect_items");
	path_edit->connect("text_entered", this, "_dir_entered");
	file_edit->connect("text_entered", this, "_file_entered");
	filter_button->connect("item_selected", this, "_filter_selected");

	ConfirmationDialog *overwrite_dialog = new_object<ConfirmationDialog>();
	overwrite_dialog_part = overwrite_dialog;
	// The question is drawn as a window of its own rather than laid out inside this dialog.
	overwrite_dialog->set_as_toplevel(true);
	add_child(overwrite_dialog);
	overwrite_dialog->connect("confirmed", this, "_save_confirm_pressed");

	ConfirmationDialog *make_dir_dialog = new_object<ConfirmationDialog>();
	make_dir_dialog_part = make_dir_dialog;
	make_dir_dialog->set_title(tool_tr("Create Folder"));
	VBoxContainer *make_dir_box = new_object<VBoxContainer>();
	make_dir_dialog->add_child(make_dir_box);
	LineEdit *make_dir_name_edit = new_object<LineEdit>();
	make_dir_name_edit_part = make_dir_name_edit;
	make_dir_box->add_labelled_child(tool_tr("Name:"), make_dir_name_edit, false);
	add_child(make_dir_dialog);
	// Pressing Enter in the name field confirms the folder dialog, just as its OK button does.
	make_dir_dialog->register_text_enter(make_dir_name_edit);
	make_dir_dialog->connect("confirmed", this, "_make_dir_confirm");

	AcceptDialog *make_dir_error_dialog = new_object<AcceptDialog>();
	make_dir_error_dialog_part = make_dir_error_dialog;
	make_dir_error_dialog->set_text(tool_tr("Could not create folder."));
	add_child(make_dir_error_dialog);
	AcceptDialog *extension_error_dialog = new_object<AcceptDialog>();
	extension_error_dialog_part = extension_error_dialog;
	extension_error_dialog->set_text(tool_tr("Must use a valid extension."));
	add_child(extension_error_dialog);

	// With no filters set yet, this leaves "All Files (*)" as the single entry, so the filter
	// button has an entry for the selection code to read.
	update_filters();
	_update_dir();

	// OK must not close the dialog by itself: _action_pressed may refuse the name, report a bad
	// extension or ask about overwriting, and it hides the dialog when a choice is accepted.
	set_hide_on_ok(false);
	// Makes the first post_popup fill the tree, since the constructor has not listed the
	// directory.
	invalidated = true;
}

// The directory object is not a node in the tree, so no parent frees it; the dialog owns it and
// must release it here.
FileDialog::~FileDialog() {
	if (dir_access) {
		free_object(dir_access);
		dir_access = nullptr;
	}
}

// ---- Filters ----

void FileDialog::update_filters() {
	OptionButton *filter_button = filter_button_part.get();
	if (!filter_button) {
		return;
	}
	filter_button->clear();
	if (filters.size() > 1) {
		String all;
		// The combined label quotes at most five filters: with seven, it lists the patterns of the
		// first five and ends in ", ...". This shortens the label only; _selected_patterns still
		// uses all seven.
		const int shown = MIN(filters.size(), 5);
		for (int i = 0; i < shown; i++) {
			if (i > 0) {
				all += ", ";
			}
			all += filter_patterns_text(filters[i]);
		}
		if (filters.size() > 5) {
			all += ", ...";
		}
		filter_button->add_item(tool_tr("All Recognized") + " (" + all + ")");
	}
	for (int i = 0; i < filters.size(); i++) {
		const String patterns = filter_patterns_text(filters[i]);
		const String desc = filter_description(filters[i]);
		if (!desc.empty()) {
			filter_button->add_item(String(tr(desc)) + " (" + patterns + ")");
		} else {
			filter_button->add_item("(" + patterns + ")");
		}
	}
	filter_button->add_item(tool_tr("All Files (*)"));
}

// Turns the selected entry into an index into filters, or -1 when no single filter is chosen: "All
// Files", "All Recognized" or no button.
int FileDialog::_selected_filter_index() const {
	const OptionButton *filter_button = filter_button_part.get();
	// Without its filter button the dialog shows every file.
	if (!filter_button) {
		return -1;
	}
	const int sel = filter_button->get_selected();
	// "All Files" is recognised by being last, not by its text, so nothing may be added after it
	// in update_filters.
	if (sel == filter_button->get_item_count() - 1) {
		return -1;
	}
	// With several filters the "All Recognized" entry shifts the rest by one: entry 2 is filter 1,
	// and entry 0 gives -1. With a single filter there is no such entry, and entry 0 is filter 0.
	const int idx = filters.size() > 1 ? sel - 1 : sel;
	return idx >= 0 && idx < filters.size() ? idx : -1;
}

// An empty result tells _update_file_list to show every file. "All Recognized" joins the patterns
// of all filters, so "*.png, *.jpg" and "*.svg" together give three patterns.
Vector<String> FileDialog::_selected_patterns() const {
	const OptionButton *filter_button = filter_button_part.get();
	Vector<String> out;
	if (!filter_button) {
		return out;
	}
	const int sel = filter_button->get_selected();
	if (sel == filter_button->get_item_count() - 1) {
		return out;
	}
	if (sel == 0 && filters.size() > 1) {
		for (int i = 0; i < filters.size(); i++) {
			const Vector<String> p = filter_patterns(filters[i]);
			for (int j = 0; j < p.size(); j++) {
				out.push_back(p[j]);
			}
		}
		return out;
	}
	const int idx = _selected_filter_index();
	return idx >= 0 ? filter_patterns(filters[idx]) : out;
}

// Replaces the whole list. The button's entries are rebuilt before the listing is invalidated,
// because the listing asks the button which patterns apply.
void FileDialog::set_filters(const PoolVector<String> &p_filters) {
	filters.clear();
	for (int i = 0; i < p_filters.size(); i++) {
		filters.push_back(p_filters[i]);
	}
	update_filters();
	invalidate();
}

void FileDialog::add_filter(const String &p_filter) {
	filters.push_back(p_filter);
	update_filters();
	invalidate();
}

void FileDialog::clear_filters() {
	filters.clear();
	update_filters();
	invalidate();
}

// Copies the filters out, so changing the returned array leaves the dialog's own list as it was.
PoolVector<String> FileDialog::get_filters() const {
	PoolVector<String> out;
	for (int i = 0; i < filters.size(); i++) {
		out.push_back(filters[i]);
	}
	return out;
}

// Gives the name in the file field the extension of the newly chosen filter. It does nothing for
// "All Files" or "All Recognized", where no single extension is meant.
void FileDialog::_update_file_name() {
	LineEdit *file_edit = file_edit_part.get();
	OptionButton *filter_button = filter_button_part.get();
	const int idx = _selected_filter_index();
	if (!file_edit || !filter_button || idx < 0 || (filters.size() > 1 && filter_button->get_selected() == 0)) {
		return;
	}
	// Dropping the first character removes the asterisk and keeps the dot: "*.PNG" becomes ".png",
	// and "icon.jpg" in the field becomes "icon.png".
	const String ext = first_pattern(filters[idx]).substr(1).to_lower();
	file_edit->set_text(file_edit->get_text().get_basename() + ext);
}

// The name is changed before relisting, because the listing selects the file whose name equals the
// field's text.
void FileDialog::_filter_selected(int) {
	_update_file_name();
	_update_file_list();
}

// ---- Listing ----

void FileDialog::_update_file_list() {
	Tree *tree = tree_part.get();
	LineEdit *file_edit = file_edit_part.get();
	if (!tree) {
		return;
	}
	tree->clear();
	if (tree->get_v_scroll()) {
		tree->get_v_scroll()->set_value(0);
	}
	dir_access->list_dir_begin();
	TreeItem *root = tree->create_item();
	const Ref<Texture> folder = get_icon("folder", "FileDialog");
	const Ref<Texture> file_icon = get_icon("file", "FileDialog");
	const Color folder_modulate = get_color("folder_icon_modulate", "FileDialog");
	const Color file_modulate = get_color("file_icon_modulate", "FileDialog");

	std::vector<String> dirs;
	std::vector<String> files;
	for (String name = dir_access->get_next(); !name.empty(); name = dir_access->get_next()) {
		if (name == "." || name == "..") {
			continue;
		}
		// The hidden and folder queries are about the entry get_next returned last, so both must
		// be asked before the loop moves on.
		if (!show_hidden_files && dir_access->current_is_hidden()) {
			continue;
		}
		(dir_access->current_is_dir() ? dirs : files).push_back(name);
	}
	dir_access->list_dir_end();
	// Natural order compares runs of digits as numbers and ignores case, so "file2" comes before
	// "File10". The stable sort keeps names that compare equal in the order the directory gave
	// them.
	const auto natural_less = [](const String &a, const String &b) { return natural_nocase_compare(a, b) < 0; };
	std::stable_sort(dirs.begin(), dirs.end(), natural_less);
	std::stable_sort(files.begin(), files.end(), natural_less);

	for (const String &name : dirs) {
		TreeItem *item = tree->create_item(root);
		item->set_text(0, name);
		item->set_icon(0, folder);
		item->set_icon_modulate(0, folder_modulate);
		Dictionary meta;
		meta["name"] = name;
		meta["dir"] = true;
		item->set_metadata(0, meta);
	}

	const Vector<String> patterns = _selected_patterns();
	for (const String &name : files) {
		String matched;
		// No patterns means no filtering. Folders skip this test altogether, so they stay
		// reachable under any filter.
		bool shown = patterns.empty();
		for (int i = 0; i < patterns.size() && !shown; i++) {
			if (name.matchn(patterns[i])) {
				shown = true;
				matched = patterns[i];
			}
		}
		if (!shown) {
			continue;
		}
		TreeItem *item = tree->create_item(root);
		item->set_text(0, name);
		item->set_icon(0, file_icon);
		item->set_icon_modulate(0, file_modulate);
		// When a folder is being chosen, files are still listed to show what the directory holds,
		// but greyed and not selectable.
		if (mode == MODE_OPEN_DIR) {
			item->set_custom_color(0, get_color("files_disabled", "FileDialog"));
			item->set_selectable(0, false);
		}
		Dictionary meta;
		meta["name"] = name;
		meta["dir"] = false;
		item->set_metadata(0, meta);
		// Selects the file already named in the field, and also one whose name is identical to the
		// pattern it matched. The second case arises for a filter without wildcards, such as
		// "project.cfg".
		if ((file_edit && file_edit->get_text() == name) || matched == name) {
			item->select(0);
		}
	}

	// If no file was selected above, the first row is, so keyboard navigation has a starting
	// point.
	if (root->get_children() && !tree->get_selected()) {
		root->get_children()->select(0);
	}
}

// Relists at once while the dialog is shown; otherwise it leaves a flag for post_popup. Several
// changes made to a hidden dialog therefore cost one listing when it opens.
void FileDialog::invalidate() {
	if (is_visible_in_tree()) {
		_update_file_list();
		invalidated = false;
	} else {
		invalidated = true;
	}
}

void FileDialog::set_show_hidden_files(bool p_show) {
	show_hidden_files = p_show;
	invalidate();
}

// ---- Selection ----

bool FileDialog::_ok_disabled_for_selection() {
	Tree *tree = tree_part.get();
	if (mode == MODE_OPEN_ANY || mode == MODE_SAVE_FILE) {
		return false;
	}
	// The search starts after the root, which is hidden and is not a choice.
	TreeItem *item = tree ? tree->get_next_selected(tree->get_root()) : nullptr;
	if (!item) {
		return mode != MODE_OPEN_DIR;
	}
	const bool is_dir = Dictionary(item->get_metadata(0)).get("dir", false);
	return mode == MODE_OPEN_DIR ? !is_dir : is_dir;
}

// Clears the selection, then sets the OK button to fit having none. _update_dir ends with this
// call, so a change of directory also resets the button.
void FileDialog::deselect_items() {
	if (Tree *tree = tree_part.get()) {
		// The rows are gathered before any is deselected, because get_next_selected walks the live
		// selection and would lose its way if rows left it during the walk.
		std::vector<TreeItem *> selected;
		for (TreeItem *item = tree->get_next_selected(nullptr); item; item = tree->get_next_selected(item)) {
			selected.push_back(item);
		}
		for (TreeItem *item : selected) {
			item->deselect(0);
		}
		// If something is selected after all, the button is left alone, as the state set below
		// describes an empty selection.
		if (tree->get_next_selected(nullptr)) {
			return;
		}
	}
	Button *ok = get_ok();
	if (!ok) {
		return;
	}
	ok->set_disabled(_ok_disabled_for_selection());
	if (mode == MODE_OPEN_FILE || mode == MODE_OPEN_FILES) {
		ok->set_text(tool_tr("Open"));
	} else if (mode == MODE_OPEN_DIR) {
		ok->set_text(tool_tr("Select Current Folder"));
	}
}

// Copies a selected file's name into the field. A folder leaves the typed name untouched, and in
// folder mode changes the button's text to say that this folder, not the current one, will be
// chosen.
void FileDialog::_tree_selected() {
	Tree *tree = tree_part.get();
	LineEdit *file_edit = file_edit_part.get();
	TreeItem *item = tree ? tree->get_selected() : nullptr;
	if (!item) {
		return;
	}
	const Dictionary meta = item->get_metadata(0);
	Button *ok = get_ok();
	if (!bool(meta.get("dir", false))) {
		if (file_edit) {
			file_edit->set_text(meta.get("name", String()));
		}
	} else if (mode == MODE_OPEN_DIR && ok) {
		ok->set_text(tool_tr("Select This Folder"));
	}
	if (ok) {
		ok->set_disabled(_ok_disabled_for_selection());
	}
}

// The signal's arguments are ignored: the call is deferred, so the tree itself is asked for the
// selection as it is now.
void FileDialog::_tree_multi_selected(Object *, int, bool) {
	_tree_selected();
}

// A double click or Enter on a row: a folder is entered, a file is chosen as if OK were pressed.
void FileDialog::_tree_item_activated() {
	Tree *tree = tree_part.get();
	LineEdit *file_edit = file_edit_part.get();
	TreeItem *item = tree ? tree->get_selected() : nullptr;
	if (!item) {
		return;
	}
	const Dictionary meta = item->get_metadata(0);
	if (bool(meta.get("dir", false))) {
		dir_access->change_dir(meta.get("name", String()));
		// When saving, the typed name is kept so that the user can look for a folder without
		// typing it again; in the other modes it belonged to the old directory.
		if (mode != MODE_SAVE_FILE && file_edit) {
			file_edit->set_text(String());
		}
		// Relisting clears the tree, which is still emitting the signal for one of its rows, so it
		// waits until the signal is done. The list is rebuilt before _update_dir, whose
		// deselection then drops the automatically selected first row.
		call_deferred("_update_file_list");
		call_deferred("_update_dir");
	} else {
		_action_pressed();
	}
}

// ---- Location ----

void FileDialog::_update_dir() {
	LineEdit *path_edit = path_edit_part.get();
	OptionButton *drive_button = drive_button_part.get();
	if (path_edit) {
		path_edit->set_text(dir_access->get_current_dir());
	}
	// A hidden drive button is skipped, since update_drives does not fill it when it hides it.
	if (drive_button && drive_button->is_visible()) {
		drive_button->select(dir_access->get_current_drive());
	}
	deselect_items();
}

void FileDialog::set_current_dir(const String &p_dir) {
	dir_access->change_dir(p_dir);
	_update_dir();
	invalidate();
}

void FileDialog::set_current_file(const String &p_file) {
	if (LineEdit *file_edit = file_edit_part.get()) {
		file_edit->set_text(p_file);
	}
	_update_dir();
	invalidate();
	// Listing the directory runs scripts' handlers: the field is asked for again.
	LineEdit *file_edit = file_edit_part.get();
	const int dot = p_file.rfind(".");
	if (dot >= 0 && file_edit) {
		// Selects the name without its extension, so typing replaces just that part. In
		// "scene.tscn" the last dot is at 5 and characters 0 to 4 are selected; with no dot
		// nothing is selected and focus does not move.
		file_edit->select(0, dot);
		if (file_edit->is_inside_tree()) {
			file_edit->grab_focus();
		}
	}
}

void FileDialog::set_current_path(const String &p_path) {
	if (p_path.empty()) {
		return;
	}
	const int pos = MAX(p_path.rfind("/"), p_path.rfind("\\"));
	if (pos < 0) {
		set_current_file(p_path);
		return;
	}
	set_current_dir(p_path.substr(0, pos));
	set_current_file(p_path.substr(pos + 1));
}

// Returns the text of the path field, which can hold an edit not yet entered. _action_pressed
// takes the directory from dir_access instead, so such an edit does not affect what is chosen.
String FileDialog::get_current_dir() const {
	const LineEdit *path_edit = path_edit_part.get();
	return path_edit ? path_edit->get_text() : dir_access->get_current_dir();
}

String FileDialog::get_current_file() const {
	const LineEdit *file_edit = file_edit_part.get();
	return file_edit ? file_edit->get_text() : String();
}

String FileDialog::get_current_path() const {
	return get_current_dir().plus_file(get_current_file());
}

void FileDialog::_go_up() {
	dir_access->change_dir("..");
	_update_file_list();
	_update_dir();
}

// Also serves the Backspace key, which passes "..". The file name is cleared before relisting, so
// a file of the same name in the new directory is not selected by it.
void FileDialog::_dir_entered(const String &p_dir) {
	LineEdit *file_edit = file_edit_part.get();
	dir_access->change_dir(p_dir);
	if (file_edit) {
		file_edit->set_text(String());
	}
	invalidate();
	_update_dir();
}

void FileDialog::_select_drive(int p_index) {
	OptionButton *drive_button = drive_button_part.get();
	LineEdit *file_edit = file_edit_part.get();
	if (!drive_button) {
		return;
	}
	// The entry's text is the drive as DirAccess names it and is used directly as the directory to
	// change to.
	dir_access->change_dir(drive_button->get_item_text(p_index));
	if (file_edit) {
		file_edit->set_text(String());
	}
	invalidate();
	_update_dir();
}

// Fills and places the drive button, which is of use for file system access only. It must run
// after both dir_access and access have changed, as in set_access.
void FileDialog::update_drives() {
	OptionButton *drive_button = drive_button_part.get();
	HBoxContainer *drive_box = drive_box_part.get();
	HBoxContainer *shortcut_box = shortcut_box_part.get();
	if (!drive_button) {
		return;
	}
	const int count = dir_access->get_drive_count();
	if (count == 0 || access != ACCESS_FILESYSTEM) {
		drive_button->hide();
		return;
	}
	drive_button->clear();
	HBoxContainer *box = dir_access->drive_letters_are_shortcuts() ? shortcut_box : drive_box;
	// A button whose box a script freed stays where it is.
	if (box && drive_button->get_parent() != box) {
		// A node can have one parent only, so the button leaves its present one before it joins
		// the other box.
		if (drive_button->get_parent()) {
			drive_button->get_parent()->remove_child(drive_button);
		}
		box->add_child(drive_button);
	}
	drive_button->show();
	for (int i = 0; i < count; i++) {
		drive_button->add_item(dir_access->get_drive(i));
	}
	drive_button->select(dir_access->get_current_drive());
}

void FileDialog::_file_entered(const String &) {
	_action_pressed();
}

// ---- Choosing ----

bool FileDialog::_file_name_is_confined(const String &p_name) const {
	if (access == ACCESS_FILESYSTEM) {
		return true;
	}
	if (p_name.begins_with("/") || p_name.begins_with("\\") || p_name.find(":") >= 0) {
		return false;
	}
	// Backslashes are turned into slashes first, so that "..\a" is split and caught like "../a".
	const Vector<String> pieces = p_name.replace("\\", "/").split("/");
	for (int i = 0; i < pieces.size(); i++) {
		if (pieces[i] == "..") {
			return false;
		}
	}
	return true;
}

// Decides what the user has chosen. Each accepted choice emits its signal and then hides the
// dialog; a refused one returns early and leaves the dialog open for another try.
void FileDialog::_action_pressed() {
	Tree *tree = tree_part.get();
	LineEdit *file_edit = file_edit_part.get();
	OptionButton *filter_button = filter_button_part.get();
	AcceptDialog *extension_error_dialog = extension_error_dialog_part.get();
	ConfirmationDialog *overwrite_dialog = overwrite_dialog_part.get();
	const String dir = dir_access->get_current_dir();
	// Several files are taken from the tree's selection and the file field is not read. With only
	// folders or nothing selected, no signal is sent.
	if (mode == MODE_OPEN_FILES) {
		PoolVector<String> paths;
		for (TreeItem *item = tree ? tree->get_next_selected(nullptr) : nullptr; item;
				item = tree->get_next_selected(item)) {
			// Only files are chosen here: a folder among the selection is left out.
			if (bool(Dictionary(item->get_metadata(0)).get("dir", false))) {
				continue;
			}
			paths.push_back(dir.plus_file(item->get_text(0)));
		}
		if (paths.size() > 0) {
			emit_signal("files_selected", paths);
			hide();
		}
		return;
	}

	const String name = get_current_file();
	if (!_file_name_is_confined(name)) {
		return;
	}
	String f = dir.plus_file(name);
	// In the mode that accepts either kind, an existing file wins; if the field names none,
	// control goes on to the folder branch below.
	if ((mode == MODE_OPEN_FILE || mode == MODE_OPEN_ANY) && dir_access->file_exists(f)) {
		emit_signal("file_selected", f);
		hide();
		return;
	}
	if (mode == MODE_OPEN_FILE) {
		return;
	}

	if (mode == MODE_OPEN_DIR || mode == MODE_OPEN_ANY) {
		String d = dir.replace("\\", "/");
		TreeItem *item = tree ? tree->get_selected() : nullptr;
		if (item) {
			const Dictionary meta = item->get_metadata(0);
			const String item_name = meta.get("name", String());
			if (bool(meta.get("dir", false)) && item_name != "..") {
				d = d.plus_file(item_name);
			}
		}
		emit_signal("dir_selected", d);
		hide();
		return;
	}

	// Saving: the name must fit the selected filter; the listing matches without regard to
	// case, and so does this check.
	const int sel = filter_button ? filter_button->get_selected() : -1;
	const bool all_files = !filter_button || sel == filter_button->get_item_count() - 1;
	if (!all_files && filters.size() > 0) {
		// Under "All Recognized" a name that fits no pattern is reported instead of completed,
		// because nothing tells which of the extensions is wanted.
		if (filters.size() > 1 && sel == 0) {
			const Vector<String> patterns = _selected_patterns();
			bool valid = false;
			for (int i = 0; i < patterns.size() && !valid; i++) {
				valid = f.matchn(patterns[i]);
			}
			if (!valid) {
				if (extension_error_dialog) {
					extension_error_dialog->popup_centered_minsize(Size2(250, 80));
				}
				return;
			}
		} else {
			const int idx = _selected_filter_index();
			if (idx >= 0) {
				const Vector<String> patterns = filter_patterns(filters[idx]);
				if (patterns.empty()) {
					if (extension_error_dialog) {
						extension_error_dialog->popup_centered_minsize(Size2(250, 80));
					}
					return;
				}
				bool valid = false;
				for (int i = 0; i < patterns.size() && !valid; i++) {
					valid = f.matchn(patterns[i]);
				}
				if (!valid) {
					// A single filter completes the name with its first pattern: "notes" under
					// "*.txt, *.md" becomes "notes.txt", while "notes.md" already fits and stays.
					f += patterns[0].substr(1);
					if (file_edit) {
						// The field must receive the completed name, because _save_confirm_pressed
						// builds its path from the field and not from this local variable.
						file_edit->set_text(f.get_file());
					}
				}
			}
		}
	}

	// Without its question the dialog cannot ask before overwriting, and does not save.
	if (dir_access->file_exists(f)) {
		if (!overwrite_dialog) {
			return;
		}
		overwrite_dialog->set_text(tool_tr("File Exists, Overwrite?"));
		overwrite_dialog->popup_centered(Size2(200, 80));
		return;
	}
	emit_signal("file_selected", f);
	hide();
}

// Runs when overwriting is confirmed. The path is put together again from the current directory
// and the name field, so both must still hold what _action_pressed checked.
void FileDialog::_save_confirm_pressed() {
	emit_signal("file_selected", dir_access->get_current_dir().plus_file(get_current_file()));
	hide();
}

void FileDialog::_cancel_pressed() {
	if (LineEdit *file_edit = file_edit_part.get()) {
		// Cleared before relisting, so that no row is selected for matching the abandoned name.
		file_edit->set_text(String());
	}
	invalidate();
	hide();
}

// ---- Folders ----

void FileDialog::_make_dir() {
	ConfirmationDialog *make_dir_dialog = make_dir_dialog_part.get();
	if (!make_dir_dialog) {
		return;
	}
	make_dir_dialog->popup_centered_minsize(Size2(250, 80));
	// Focus moves to the name field once the folder dialog is open, ready for typing.
	if (LineEdit *make_dir_name_edit = make_dir_name_edit_part.get()) {
		make_dir_name_edit->grab_focus();
	}
}

// Makes the folder and enters it. Refused names take the same route as a failure of make_dir: the
// error dialog opens and the current directory stays as it is.
void FileDialog::_make_dir_confirm() {
	LineEdit *make_dir_name_edit = make_dir_name_edit_part.get();
	AcceptDialog *make_dir_error_dialog = make_dir_error_dialog_part.get();
	if (!make_dir_name_edit) {
		return;
	}
	const String name = make_dir_name_edit->get_text().strip_edges();
	// A folder is made in the current directory only: a name that is a path, a drive, or
	// the directory itself or its parent is refused.
	const bool refused = name.empty() || name == "." || name == ".." || name.find("/") >= 0 ||
			name.find("\\") >= 0 || name.find(":") >= 0;
	const Error err = refused ? ERR_INVALID_PARAMETER : dir_access->make_dir(name);
	if (err == OK) {
		dir_access->change_dir(name);
		invalidate();
		update_filters();
		_update_dir();
	} else if (make_dir_error_dialog) {
		make_dir_error_dialog->popup_centered_minsize(Size2(250, 50));
	}
	// The listing's handlers may have freed the field meanwhile.
	if ((make_dir_name_edit = make_dir_name_edit_part.get())) {
		make_dir_name_edit->set_text(String());
	}
}

// ---- Modes and access ----

void FileDialog::set_mode(Mode p_mode) {
	Button *make_dir_button = make_dir_button_part.get();
	Tree *tree = tree_part.get();
	// A value outside 0 to 4 is rejected before anything changes, since mode indexes the table
	// below. A new mode needs a larger bound here, a row in its enum position and an entry in the
	// property hint.
	ERR_FAIL_INDEX((int)p_mode, 5);
	mode = p_mode;
	static const struct {
		const char *ok;
		const char *title;
		bool make_dir;
	} rows[] = {
		{ "Open", "Open a File", false },
		{ "Open", "Open File(s)", false },
		{ "Select Current Folder", "Open a Directory", true },
		{ "Open", "Open a File or Directory", true },
		{ "Save", "Save a File", true },
	};
	if (Button *ok = get_ok()) {
		ok->set_text(tool_tr(rows[mode].ok));
	}
	// Skipped when the caller has turned the override off, so a title set by hand survives a
	// change of mode.
	if (mode_overrides_title) {
		set_title(tool_tr(rows[mode].title));
	}
	if (make_dir_button) {
		make_dir_button->set_visible(rows[mode].make_dir);
	}
	if (tree) {
		// Multiple selection is allowed in the one mode whose branch in _action_pressed reads more
		// than one row.
		tree->set_select_mode(mode == MODE_OPEN_FILES ? Tree::SELECT_MULTI : Tree::SELECT_SINGLE);
	}
}

// Swaps the directory object for one of the new kind, so the dialog moves to that kind's starting
// directory. Asking for the current access returns early and keeps the directory.
void FileDialog::set_access(Access p_access) {
	ERR_FAIL_INDEX(p_access, 3);
	if (access == p_access) {
		return;
	}
	free_object(dir_access);
	// The cast relies on this class's access values matching those of DirAccess::AccessType.
	dir_access = create_dir_access(DirAccess::AccessType(p_access));
	access = p_access;
	update_drives();
	invalidate();
	update_filters();
	_update_dir();
}

// ---- Input, theme and popup ----

void FileDialog::_unhandled_input(const Ref<InputEvent> &p_event) {
	ToolButton *hidden_files_button = hidden_files_button_part.get();
	const InputEventKey *k = Object::cast_to<InputEventKey>(p_event.ptr());
	if (!k || !is_inside_tree() || !k->is_pressed()) {
		return;
	}
	Viewport *vp = get_viewport();
	// While another dialog, such as the overwrite question, is on top, the keys are not for this
	// one.
	if (!vp || vp->get_modal_stack_top() != this) {
		return;
	}
	bool handled = true;
	switch (k->get_scancode()) {
		case K_BACKSPACE:
			_dir_entered("..");
			break;
		case K_F5:
			invalidate();
			break;
		case K_H:
			if (k->get_command()) {
				show_hidden_files = !show_hidden_files;
				// The toggle shows the new state without emitting "toggled" again.
				if (hidden_files_button) {
					hidden_files_button->set_block_signals(true);
					hidden_files_button->set_pressed(show_hidden_files);
					hidden_files_button->set_block_signals(false);
				}
				invalidate();
			} else {
				// H without the command modifier is left unhandled and passes on to others.
				handled = false;
			}
			break;
		default:
			handled = false;
			break;
	}
	if (handled) {
		accept_event();
	}
}

void FileDialog::_notification(int p_what) {
	ToolButton *go_up_button = go_up_button_part.get();
	ToolButton *refresh_button = refresh_button_part.get();
	ToolButton *hidden_files_button = hidden_files_button_part.get();
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// The names and the buttons below are parallel arrays: the icon at each index belongs
			// to the button at the same index.
			const char *const icons[] = { "parent_folder", "reload", "toggle_hidden" };
			ToolButton *buttons[] = { go_up_button, refresh_button, hidden_files_button };
			for (int i = 0; i < 3; i++) {
				if (buttons[i]) {
					buttons[i]->set_button_icon(get_icon(icons[i], "FileDialog"));
				}
			}
		}
			[[fallthrough]];
		case NOTIFICATION_THEME_CHANGED: {
			// The icons are tinted with the tool button's font colours. Entering the tree falls
			// through to here, so the colours are set then as well as at each theme change.
			const Color normal = get_color("font_color", "ToolButton");
			const Color hover = get_color("font_color_hover", "ToolButton");
			const Color pressed = get_color("font_color_pressed", "ToolButton");
			ToolButton *buttons[] = { go_up_button, refresh_button, hidden_files_button };
			for (ToolButton *b : buttons) {
				if (!b) {
					continue;
				}
				b->add_color_override("icon_color_normal", normal);
				b->add_color_override("icon_color_hover", hover);
				b->add_color_override("icon_color_pressed", pressed);
			}
		} break;
		case NOTIFICATION_POPUP_HIDE:
			set_process_unhandled_input(false);
			break;
		default:
			break;
	}
}

// Runs at each opening: does any pending listing, then gives focus to the control the mode starts
// from, the file field for saving and the tree for opening.
void FileDialog::post_popup() {
	Tree *tree = tree_part.get();
	HBoxContainer *file_box = file_box_part.get();
	LineEdit *file_edit = file_edit_part.get();
	ConfirmationDialog::post_popup();
	if (invalidated) {
		_update_file_list();
		invalidated = false;
	}
	// Listing ran scripts' handlers: the parts are asked for again.
	file_edit = file_edit_part.get();
	tree = tree_part.get();
	if (mode == MODE_SAVE_FILE && file_edit) {
		file_edit->grab_focus();
	} else if (mode != MODE_SAVE_FILE && tree) {
		tree->grab_focus();
	}
	set_process_unhandled_input(true);
	// Listing may have selected the first row. Clearing that makes OK mean the current folder
	// until the user picks one.
	if (mode == MODE_OPEN_DIR) {
		deselect_items();
	}
	if ((file_box = file_box_part.get())) {
		// A folder is chosen without a file name or filter, so their row is hidden in that mode.
		file_box->set_visible(mode != MODE_OPEN_DIR);
	}
}

// Publishes the class to scripts. The underscored handlers are bound too, because connect and
// call_deferred find them by these strings; renaming one means changing both places.
void FileDialog::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_unhandled_input", &FileDialog::_unhandled_input);
	ClassDB::bind_method("_tree_multi_selected", &FileDialog::_tree_multi_selected);
	ClassDB::bind_method("_tree_selected", &FileDialog::_tree_selected);
	ClassDB::bind_method("_tree_item_activated", &FileDialog::_tree_item_activated);
	ClassDB::bind_method("_dir_entered", &FileDialog::_dir_entered);
	ClassDB::bind_method("_file_entered", &FileDialog::_file_entered);
	ClassDB::bind_method("_action_pressed", &FileDialog::_action_pressed);
	ClassDB::bind_method("_cancel_pressed", &FileDialog::_cancel_pressed);
	ClassDB::bind_method("_filter_selected", &FileDialog::_filter_selected);
	ClassDB::bind_method("_save_confirm_pressed", &FileDialog::_save_confirm_pressed);
	ClassDB::bind_method("clear_filters", &FileDialog::clear_filters);
	ClassDB::bind_method("add_filter", &FileDialog::add_filter);
	ClassDB::bind_method("set_filters", &FileDialog::set_filters);
	ClassDB::bind_method("get_filters", &FileDialog::get_filters);
	ClassDB::bind_method("get_current_dir", &FileDialog::get_current_dir);
	ClassDB::bind_method("get_current_file", &FileDialog::get_current_file);
	ClassDB::bind_method("get_current_path", &FileDialog::get_current_path);
	ClassDB::bind_method("set_current_dir", &FileDialog::set_current_dir);
	ClassDB::bind_method("set_current_file", &FileDialog::set_current_file);
	ClassDB::bind_method("set_current_path", &FileDialog::set_current_path);
	ClassDB::bind_method("set_mode_overrides_title", &FileDialog::set_mode_overrides_title);
	ClassDB::bind_method("is_mode_overriding_title", &FileDialog::is_mode_overriding_title);
	ClassDB::bind_method("set_mode", &FileDialog::set_mode);
	ClassDB::bind_method("get_mode", &FileDialog::get_mode);
	ClassDB::bind_method("get_vbox", &FileDialog::get_vbox);
	ClassDB::bind_method("get_line_edit", &FileDialog::get_line_edit);
	ClassDB::bind_method("set_access", &FileDialog::set_access);
	ClassDB::bind_method("get_access", &FileDialog::get_access);
	ClassDB::bind_method("set_show_hidden_files", &FileDialog::set_show_hidden_files);
	ClassDB::bind_method("is_showing_hidden_files", &FileDialog::is_showing_hidden_files);
	ClassDB::bind_method("_select_drive", &FileDialog::_select_drive);
	ClassDB::bind_method("_make_dir", &FileDialog::_make_dir);
	ClassDB::bind_method("_make_dir_confirm", &FileDialog::_make_dir_confirm);
	ClassDB::bind_method("_update_file_name", &FileDialog::_update_file_name);
	ClassDB::bind_method("_update_file_list", &FileDialog::_update_file_list);
	ClassDB::bind_method("_update_dir", &FileDialog::_update_dir);
	ClassDB::bind_method("_go_up", &FileDialog::_go_up);
	ClassDB::bind_method("deselect_items", &FileDialog::deselect_items);
	ClassDB::bind_method("invalidate", &FileDialog::invalidate);

	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "mode_overrides_title"), "set_mode_overrides_title",
			"is_mode_overriding_title");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Open File,Open Files,Open Folder,Open Any,Save"),
			"set_mode", "get_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "access", PROPERTY_HINT_ENUM, "Resources,User data,File system"),
			"set_access", "get_access");
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_STRING_ARRAY, "filters"), "set_filters", "get_filters");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "show_hidden_files"), "set_show_hidden_files",
			"is_showing_hidden_files");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "current_dir"), "set_current_dir", "get_current_dir");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "current_file"), "set_current_file", "get_current_file");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "current_path"), "set_current_path", "get_current_path");

	// A confirmed choice sends one of these three signals. "file_selected" serves both opening and
	// saving, so a receiver must know the mode to tell which was meant.
	ClassDB::add_signal(cls, MethodSignature("file_selected", PropertyInfo(Variant::STRING, "path")));
	ClassDB::add_signal(cls, MethodSignature("files_selected", PropertyInfo(Variant::POOL_STRING_ARRAY, "paths")));
	ClassDB::add_signal(cls, MethodSignature("dir_selected", PropertyInfo(Variant::STRING, "dir")));

	const struct {
		const char *name;
		int32_t value;
	} constants[] = {
		{ "MODE_OPEN_FILE", MODE_OPEN_FILE },
		{ "MODE_OPEN_FILES", MODE_OPEN_FILES },
		{ "MODE_OPEN_DIR", MODE_OPEN_DIR },
		{ "MODE_OPEN_ANY", MODE_OPEN_ANY },
		{ "MODE_SAVE_FILE", MODE_SAVE_FILE },
		{ "ACCESS_RESOURCES", ACCESS_RESOURCES },
		{ "ACCESS_USERDATA", ACCESS_USERDATA },
		{ "ACCESS_FILESYSTEM", ACCESS_FILESYSTEM },
	};
	for (const auto &c : constants) {
		ClassDB::bind_integer_constant(cls, StringName(), c.name, c.value);
	}
}

// Like the accessors below, this returns null once the node has been freed. Callers should test
// the result and ask again after anything that may run script handlers.
VBoxContainer *FileDialog::get_vbox() {
	return vbox_part.get();
}

// This is the file name field; the directory field has its own accessor, which is not bound for
// scripts.
LineEdit *FileDialog::get_line_edit() {
	return file_edit_part.get();
}

LineEdit *FileDialog::get_path_edit() {
	return path_edit_part.get();
}

Tree *FileDialog::get_tree_control() {
	return tree_part.get();
}

OptionButton *FileDialog::get_filter_button() {
	return filter_button_part.get();
}

OptionButton *FileDialog::get_drive_button() {
	return drive_button_part.get();
}

ToolButton *FileDialog::get_hidden_files_button() {
	return hidden_files_button_part.get();
}

Button *FileDialog::get_make_dir_button() {
	return make_dir_button_part.get();
}

HBoxContainer *FileDialog::get_file_box() {
	return file_box_part.get();
}

ConfirmationDialog *FileDialog::get_make_dir_dialog() {
	return make_dir_dialog_part.get();
}

LineEdit *FileDialog::get_make_dir_name_edit() {
	return make_dir_name_edit_part.get();
}

AcceptDialog *FileDialog::get_make_dir_error_dialog() {
	return make_dir_error_dialog_part.get();
}

AcceptDialog *FileDialog::get_extension_error_dialog() {
	return extension_error_dialog_part.get();
}

// If this dialog has been freed, _action_pressed does not save over an existing file, as it has no
// way to ask.
ConfirmationDialog *FileDialog::get_overwrite_dialog() {
	return overwrite_dialog_part.get();
}
