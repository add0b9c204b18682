#ifndef ZARVO_FILE_DIALOG_H
#define ZARVO_FILE_DIALOG_H

// A dialog for choosing files and folders of the project, the user data or the file
// system: one directory at a time listed in a tree, folders first, files narrowed by the
// selected filter, with a path line, going up, drives, refreshing, hidden files and
// folder creation. The choice is reported by "file_selected", "files_selected" or
// "dir_selected". With project or user data access nothing outside that root is listed,
// entered, created or reported.

#include "core/os/dir_access.h"
#include "scene/gui/dialogs.h"

class HBoxContainer;
class LineEdit;
class OptionButton;
class ToolButton;
class Tree;
class VBoxContainer;
class InputEvent;

class FileDialog : public ConfirmationDialog {
	ZARVO_CLASS(FileDialog, ConfirmationDialog);

public:
	enum Mode : int {
		MODE_OPEN_FILE,
		MODE_OPEN_FILES,
		MODE_OPEN_DIR,
		MODE_OPEN_ANY,
		MODE_SAVE_FILE,
	};

	enum Access : int {
		ACCESS_RESOURCES,
		ACCESS_USERDATA,
		ACCESS_FILESYSTEM,
	};

private:
	Mode mode = MODE_SAVE_FILE;
	Access access = ACCESS_RESOURCES;
	bool mode_overrides_title = true;
	bool show_hidden_files = false;
	bool invalidated = true;
	Vector<String> filters;
	DirAccess *dir_access = nullptr;

	NodePart<VBoxContainer> vbox_part;
	NodePart<LineEdit> path_edit_part;
	NodePart<OptionButton> drive_button_part;
	NodePart<HBoxContainer> drive_box_part;
	NodePart<HBoxContainer> shortcut_box_part;
	NodePart<ToolButton> go_up_button_part;
	NodePart<ToolButton> refresh_button_part;
	NodePart<ToolButton> hidden_files_button_part;
	NodePart<Button> make_dir_button_part;
	NodePart<Tree> tree_part;
	NodePart<HBoxContainer> file_box_part;
	NodePart<LineEdit> file_edit_part;
	NodePart<OptionButton> filter_button_part;
	NodePart<ConfirmationDialog> make_dir_dialog_part;
	NodePart<LineEdit> make_dir_name_edit_part;
	NodePart<AcceptDialog> make_dir_error_dialog_part;
	NodePart<AcceptDialog> extension_error_dialog_part;
	NodePart<ConfirmationDialog> overwrite_dialog_part;

	// The patterns of the selected filter item; empty when everything is accepted.
	Vector<String> _selected_patterns() const;
	// The filter the selected item stands for, or -1 ("All Recognized", "All Files").
	int _selected_filter_index() const;
	bool _ok_disabled_for_selection();
	// Whether a file name typed by the user stays in the current directory's root: with
	// project or user data access no absolute path, drive or climbing "..".
	bool _file_name_is_confined(const String &p_name) const;

protected:
	static void register_methods();
	void _notification(int p_what);
	void post_popup() override;

public:
	static Vector<String> filter_patterns(const String &p_filter);
	static String filter_description(const String &p_filter);

	void update_filters();
	void update_drives();

	void _update_file_list();
	void _update_dir();
	void _update_file_name();
	void _go_up();
	void _select_drive(int p_index);
	void _dir_entered(const String &p_dir);
	void _file_entered(const String &p_file);
	void _filter_selected(int p_index);
	void _tree_selected();
	void _tree_multi_selected(Object *p_item, int p_column, bool p_selected);
	void _tree_item_activated();
	void _action_pressed();
	void _cancel_pressed();
	void _save_confirm_pressed();
	void _make_dir();
	void _make_dir_confirm();
	void _unhandled_input(const Ref<InputEvent> &p_event);

	void set_mode(Mode p_mode);
	Mode get_mode() const { return mode; }
	void set_access(Access p_access);
	Access get_access() const { return access; }
	void set_mode_overrides_title(bool p_override) { mode_overrides_title = p_override; }
	bool is_mode_overriding_title() const { return mode_overrides_title; }
	void set_show_hidden_files(bool p_show);
	bool is_showing_hidden_files() const { return show_hidden_files; }

	void set_filters(const PoolVector<String> &p_filters);
	void add_filter(const String &p_filter);
	void clear_filters();
	PoolVector<String> get_filters() const;

	void set_current_dir(const String &p_dir);
	void set_current_file(const String &p_file);
	void set_current_path(const String &p_path);
	String get_current_dir() const;
	String get_current_file() const;
	String get_current_path() const;

	void invalidate();
	void deselect_items();
	bool is_invalidated() const { return invalidated; }

	VBoxContainer *get_vbox();
	LineEdit *get_line_edit();
	LineEdit *get_path_edit();
	Tree *get_tree_control();
	OptionButton *get_filter_button();
	OptionButton *get_drive_button();
	ToolButton *get_hidden_files_button();
	Button *get_make_dir_button();
	HBoxContainer *get_file_box();
	ConfirmationDialog *get_make_dir_dialog();
	LineEdit *get_make_dir_name_edit();
	AcceptDialog *get_make_dir_error_dialog();
	AcceptDialog *get_extension_error_dialog();
	ConfirmationDialog *get_overwrite_dialog();
	DirAccess *get_dir_access() { return dir_access; }

	FileDialog();
	~FileDialog() override;
};

#endif // ZARVO_FILE_DIALOG_H
