/*
 * Declares the classes through which scripts reach engine services. Most of the service classes
 * hold one static pointer that get_singleton returns unchecked; the file, directory, thread and
 * lock classes derive from Reference and are made one per use. A script call enters through a
 * method listed in register_methods and goes on to the core service, an owned back-end object or a
 * standard lock. The free functions at the end set the life cycle: wrappers have to be created
 * before they are published, and their pointers are of no use once deleted.
 */
#ifndef ZARVO_CORE_BIND_H
#define ZARVO_CORE_BIND_H

// The script-facing faces of the core services: the singletons published as "OS",
// "Engine", "ClassDB", "ResourceLoader", "ResourceSaver", "Marshalls", "Geometry" and
// "JSON", and the creatable file, directory, thread and lock objects. They keep no state
// of their own beyond a back-end object, a native thread or a lock, and forward every
// call; what they add is argument checking, conversion to script values and the
// reports scripts see.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/dictionary.h"
#include "core/array.h"
#include "core/image.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/math/plane.h"
#include "core/object.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/os/thread.h"
#include "core/pool_vector.h"
#include "core/reference.h"
#include "core/resource.h"

// A forward declaration is enough because MainLoop appears here solely as the pointer returned by
// _Engine::get_main_loop; code that uses the object has to include its full definition.
class MainLoop;

// ---- Resource registries ----

class _ResourceLoader : public Object {
	ZARVO_CLASS(_ResourceLoader, Object);

protected:
	static void register_methods();
	static _ResourceLoader *singleton;

public:
	// Creates nothing: the pointer comes back as it stands, so C++ callers have to stay between
	// the creation and the deletion of the wrapper. The other get_singleton methods below work the
	// same way.
	static _ResourceLoader *get_singleton() { return singleton; }
	// Hands back a loader object instead of a finished resource, in a Ref that the caller has to
	// hold on to while loading goes on.
	Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_type_hint = "");
	// Default arguments written here serve C++ callers. A method pointer carries none, so a
	// binding has to state the same values again, and a default changed here must be changed there
	// too.
	RES load(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false);
	PoolVector<String> get_recognized_extensions_for_type(const String &p_type);
	void set_abort_on_missing_resources(bool p_abort);
	PoolVector<String> get_dependencies(const String &p_path);
	bool has_cached(const String &p_path);
	bool exists(const String &p_path, const String &p_type_hint = "");
	// Kept for old scripts; warns on every call.
	bool has(const String &p_path);

	_ResourceLoader();
	~_ResourceLoader();
};

class _ResourceSaver : public Object {
	ZARVO_CLASS(_ResourceSaver, Object);

protected:
	static void register_methods();
	static _ResourceSaver *singleton;

public:
	// Each flag is a bit of its own, to be joined with OR: FLAG_CHANGE_PATH | FLAG_COMPRESS is 4 +
	// 32 = 36, and all seven together make 127. A new flag has to take the next free bit, 128, or
	// it would be read as a mix of existing ones.
	enum SaverFlags {
		FLAG_RELATIVE_PATHS = 1,
		FLAG_BUNDLE_RESOURCES = 2,
		FLAG_CHANGE_PATH = 4,
		FLAG_OMIT_EDITOR_PROPERTIES = 8,
		FLAG_SAVE_BIG_ENDIAN = 16,
		FLAG_COMPRESS = 32,
		FLAG_REPLACE_SUBRESOURCE_PATHS = 64,
	};

	static _ResourceSaver *get_singleton() { return singleton; }
	// The flags come as uint32_t rather than SaverFlags because a combination such as 36 is no
	// enumerator. There is no C++ default, so a C++ caller has to pass 0 for none.
	Error save(const String &p_path, const RES &p_resource, uint32_t p_flags);
	PoolVector<String> get_recognized_extensions(const RES &p_resource);

	_ResourceSaver();
	~_ResourceSaver();
};

// ---- The operating system ----

class _OS : public Object {
	ZARVO_CLASS(_OS, Object);

protected:
	static void register_methods();
	static _OS *singleton;

public:
	// Values count up from 0 in the order written, GLES3 being 0 and GLES2 being 1, so an entry
	// put in front would renumber the others for scripts that stored a number. The fixed int type
	// lets a value from a script that names no driver be held without undefined behaviour.
	enum VideoDriver : int {
		VIDEO_DRIVER_GLES3,
		VIDEO_DRIVER_GLES2,
	};

	enum HandleType : int {
		APPLICATION_HANDLE,
		DISPLAY_HANDLE,
		WINDOW_HANDLE,
		WINDOW_VIEW,
		OPENGL_CONTEXT,
	};

	// Numbered from 0 for landscape to 6 for the plain sensor mode. New entries belong at the end,
	// where they leave the numbers already in use alone.
	enum ScreenOrientation : int {
		SCREEN_ORIENTATION_LANDSCAPE,
		SCREEN_ORIENTATION_PORTRAIT,
		SCREEN_ORIENTATION_REVERSE_LANDSCAPE,
		SCREEN_ORIENTATION_REVERSE_PORTRAIT,
		SCREEN_ORIENTATION_SENSOR_LANDSCAPE,
		SCREEN_ORIENTATION_SENSOR_PORTRAIT,
		SCREEN_ORIENTATION_SENSOR,
	};

	static _OS *get_singleton() { return singleton; }

	void set_clipboard(const String &p_text);
	String get_clipboard() const;
	void global_menu_add_item(const String &p_menu, const String &p_label, const Variant &p_signal, const Variant &p_meta);
	void global_menu_add_separator(const String &p_menu);
	// Items are added by label but removed by position within the named menu, so a caller has to
	// know the index.
	void global_menu_remove_item(const String &p_menu, int p_idx);
	void global_menu_clear(const String &p_menu);

	// Bound through the virtual table, in this order.
	virtual int get_video_driver_count() const;
	// The virtual run lasts until get_ime_text. In the common C++ ABIs a slot follows the order of
	// declaration, so a virtual method inserted or moved within the run shifts those after it.
	virtual String get_video_driver_name(VideoDriver p_driver) const;
	virtual VideoDriver get_current_video_driver() const;
	virtual int get_audio_driver_count() const;
	// Takes a plain int, unlike the video query above: no enum of audio drivers exists here, so
	// the usable range has to come from get_audio_driver_count.
	virtual String get_audio_driver_name(int p_driver) const;
	virtual PoolVector<String> get_connected_midi_inputs();
	virtual void open_midi_inputs();
	virtual void close_midi_inputs();
	virtual int get_screen_count() const;
	virtual int get_current_screen() const;
	virtual void set_current_screen(int p_screen);
	virtual Point2 get_screen_position(int p_screen = -1) const;
	virtual Size2 get_screen_size(int p_screen = -1) const;
	virtual int get_screen_dpi(int p_screen = -1) const;
	virtual float get_screen_scale(int p_screen = -1) const;
	virtual float get_screen_max_scale() const;
	virtual Point2 get_window_position() const;
	virtual void set_window_position(const Point2 &p_position);
	virtual Size2 get_max_window_size() const;
	virtual Size2 get_min_window_size() const;
	virtual Size2 get_window_size() const;
	virtual Size2 get_real_window_size() const;
	virtual Rect2 get_window_safe_area() const;
	virtual void set_max_window_size(const Size2 &p_size);
	virtual void set_min_window_size(const Size2 &p_size);
	virtual void set_window_size(const Size2 &p_size);
	virtual void set_window_fullscreen(bool p_enabled);
	virtual bool is_window_fullscreen() const;
	virtual void set_window_resizable(bool p_enabled);
	virtual bool is_window_resizable() const;
	virtual void set_window_minimized(bool p_enabled);
	virtual bool is_window_minimized() const;
	virtual void set_window_maximized(bool p_enabled);
	virtual bool is_window_maximized() const;
	virtual void set_window_always_on_top(bool p_enabled);
	virtual bool is_window_always_on_top() const;
	virtual bool is_window_focused() const;
	virtual void request_attention();
	virtual void center_window();
	virtual void move_window_to_foreground();
	// The handle travels as a 64-bit integer, wide enough for a pointer on 64-bit platforms and
	// for a script number. Being a mere number, it keeps nothing alive: the window or context it
	// refers to can be gone while a script still holds the value.
	virtual int64_t get_native_handle(HandleType p_handle_type);
	virtual void set_borderless_window(bool p_borderless);
	virtual bool get_borderless_window() const;
	virtual bool get_window_per_pixel_transparency_enabled() const;
	virtual void set_window_per_pixel_transparency_enabled(bool p_enabled);
	virtual void set_ime_active(const bool p_active);
	virtual void set_ime_position(const Point2 &p_pos);
	virtual Point2 get_ime_selection() const;
	virtual String get_ime_text() const;

	// From here to the end of the class the methods are not virtual, so one of the same name in a
	// subclass would hide the method instead of overriding it.
	void set_screen_orientation(ScreenOrientation p_orientation);
	ScreenOrientation get_screen_orientation() const;
	void set_keep_screen_on(bool p_enabled);
	bool is_keep_screen_on() const;
	bool has_touchscreen_ui_hint() const;
	void set_window_title(const String &p_title);
	void set_window_mouse_passthrough(const PoolVector<Vector2> &p_region);
	void set_low_processor_usage_mode(bool p_enabled);
	bool is_in_low_processor_usage_mode() const;
	void set_low_processor_usage_mode_sleep_usec(int p_usec);
	int get_low_processor_usage_mode_sleep_usec() const;
	int get_processor_count() const;
	String get_executable_path() const;
	String get_name() const;
	void set_native_icon(const String &p_filename);
	void set_icon(const Ref<Image> &p_icon);
	String get_locale() const;
	String get_model_name() const;
	bool can_draw() const;
	bool is_userfs_persistent() const;
	bool is_stdout_verbose() const;
	bool can_use_threads() const;
	bool is_debug_build() const;
	bool has_virtual_keyboard() const;
	void show_virtual_keyboard(const String &p_existing_text = "", bool p_multiline = false);
	void hide_virtual_keyboard();
	int get_virtual_keyboard_height();
	String get_user_data_dir() const;
	String get_unique_id() const;
	bool is_ok_left_and_cancel_right() const;
	Error native_video_play(const String &p_path, float p_volume, const String &p_audio_track, const String &p_subtitle_track);
	bool native_video_is_playing();
	void native_video_pause();
	void native_video_unpause();
	void native_video_stop();
	void set_use_vsync(bool p_enable);
	bool is_vsync_enabled() const;
	void set_vsync_via_compositor(bool p_enable);
	bool is_vsync_via_compositor_enabled() const;
	// Uses the enum of the core OS class, as get_system_dir does, whereas video drivers, handles
	// and orientations have enums declared in this class. A change of numbering in the core
	// therefore shows directly in what this returns.
	OS::PowerState get_power_state();
	int get_power_seconds_left();
	int get_power_percent_left();
	bool request_permission(const String &p_name);
	bool request_permissions();
	PoolVector<String> get_granted_permissions() const;
	int get_tablet_driver_count() const;
	String get_tablet_driver_name(int p_driver) const;
	String get_current_tablet_driver() const;
	void set_current_tablet_driver(const String &p_driver);

	// Processes and environment.
	int execute(const String &p_path, const PoolVector<String> &p_arguments, bool p_blocking = true,
			Array p_output = Array(), bool p_read_stderr = false);
	// Expects a process number of the same int type that execute and get_process_id return.
	Error kill(int p_pid);
	Error shell_open(const String &p_uri);
	int get_process_id() const;
	String get_environment(const String &p_var) const;
	// Can be const because the change falls on the environment of the process, not on any field of
	// this object; const here does not mean free of side effects.
	bool set_environment(const String &p_var, const String &p_value) const;
	bool has_environment(const String &p_var) const;
	PoolVector<String> get_cmdline_args();

	// Dates and times.
	Dictionary get_datetime(bool p_utc = false) const;
	Dictionary get_date(bool p_utc = false) const;
	Dictionary get_time(bool p_utc = false) const;
	Dictionary get_time_zone_info() const;
	uint64_t get_unix_time() const;
	// The seconds are signed, so moments before 1970 are negative. Second 86400 begins day 1,
	// 1970-01-02. Second -1 lies in day -1, 1969-12-31, which takes a division that rounds down,
	// since the C++ one rounds towards 0 and gives day 0.
	Dictionary get_datetime_from_unix_time(int64_t p_unix_time) const;
	// The way back from get_datetime_from_unix_time, signed for the same reason: 1969-12-31 at
	// midnight is -86400. get_unix_time is unsigned, so mixing the two in C++ arithmetic turns
	// negative values into huge ones unless they are cast.
	int64_t get_unix_time_from_datetime(Dictionary p_datetime) const;
	uint64_t get_system_time_secs() const;
	uint64_t get_system_time_msecs() const;

	int get_exit_code() const;
	void set_exit_code(int p_code);
	// With a 32-bit int the longest wait is 2147483647 microseconds, about 35 minutes; longer ones
	// have to use delay_msec, whose limit is about 24 days, or several calls.
	void delay_usec(int p_usec) const;
	void delay_msec(int p_msec) const;
	// A 32-bit millisecond count wraps to 0 after about 49.7 days. Unsigned subtraction of two
	// readings still gives the right interval across one wrap, while comparing them with < does
	// not; get_ticks_usec has 64 bits and avoids this.
	uint32_t get_ticks_msec() const;
	uint64_t get_ticks_usec() const;
	uint32_t get_splash_tick_msec() const;

	String get_latin_keyboard_variant() const;
	int keyboard_get_layout_count() const;
	int keyboard_get_current_layout() const;
	void keyboard_set_current_layout(int p_index);
	String keyboard_get_layout_language(int p_index) const;
	String keyboard_get_layout_name(int p_index) const;

	void dump_memory_to_file(const String &p_file);
	void dump_resources_to_file(const String &p_file);
	void print_resources_in_use(bool p_short = false);
	void print_all_resources(const String &p_to_file = "");
	uint64_t get_static_memory_usage() const;
	uint64_t get_static_memory_peak_usage() const;
	uint64_t get_dynamic_memory_usage() const;
	String get_system_dir(OS::SystemDir p_dir) const;
	void print_all_textures_by_size();
	void print_resources_by_type(const PoolVector<String> &p_types);

	String get_scancode_string(uint32_t p_code) const;
	bool is_scancode_unicode(uint32_t p_unicode) const;
	// Returns int, whereas get_scancode_string takes uint32_t, so a code passed from one to the
	// other changes signedness on the way.
	int find_scancode_from_string(const String &p_code) const;
	void set_use_file_access_save_and_swap(bool p_enable);
	void alert(const String &p_alert, const String &p_title = "Alert!");
	Error set_thread_name(const String &p_name);
	// A number here but a String in _Thread::get_id, so comparing the two takes a conversion.
	uint64_t get_thread_caller_id() const;
	bool has_feature(const String &p_feature) const;

	_OS();
	~_OS();
};

// The calendar arithmetic behind the date conversions, kept apart for tests and fuzzing.
namespace core_bind_calendar {
// The Gregorian date of a day count from 1970-01-01; r_year is 64 bits wide so that no
// input overflows it.
void civil_from_days(int64_t p_days, int64_t &r_year, int &r_month, int &r_day);
// The day count from 1970-01-01 of January 1st of a year.
int64_t days_from_year(int64_t p_year);
} // namespace core_bind_calendar

// ---- Geometry ----

class _Geometry : public Object {
	ZARVO_CLASS(_Geometry, Object);

protected:
	static void register_methods();
	static _Geometry *singleton;

public:
	static _Geometry *get_singleton() { return singleton; }

	Array build_box_planes(const Vector3 &p_extents);
	Array build_cylinder_planes(float p_radius, float p_height, int p_sides, int p_axis = 2);
	Array build_capsule_planes(float p_radius, float p_height, int p_sides, int p_lats, int p_axis = 2);
	bool is_point_in_circle(const Vector2 &p_point, const Vector2 &p_circle_pos, real_t p_circle_radius);
	real_t segment_intersects_circle(const Vector2 &p_from, const Vector2 &p_to, const Vector2 &p_circle_pos, real_t p_circle_radius);
	// A Variant instead of a Vector2 leaves room for an answer that is no point, so a caller has
	// to look at the type before using the value. The line and triangle queries that return a
	// Variant call for the same check.
	Variant segment_intersects_segment_2d(const Vector2 &p_from_a, const Vector2 &p_to_a, const Vector2 &p_from_b, const Vector2 &p_to_b);
	Variant line_intersects_line_2d(const Vector2 &p_from_a, const Vector2 &p_dir_a, const Vector2 &p_from_b, const Vector2 &p_dir_b);
	// The parameter names run p1, q1, p2, q2 here but p1, p2, q1, q2 in the 3D method below. A
	// call carried over by name rather than by position would therefore pair up different points.
	PoolVector<Vector2> get_closest_points_between_segments_2d(const Vector2 &p1, const Vector2 &q1, const Vector2 &p2, const Vector2 &q2);
	PoolVector<Vector3> get_closest_points_between_segments(const Vector3 &p1, const Vector3 &p2, const Vector3 &q1, const Vector3 &q2);
	Vector2 get_closest_point_to_segment_2d(const Vector2 &p_point, const Vector2 &p_a, const Vector2 &p_b);
	Vector3 get_closest_point_to_segment(const Vector3 &p_point, const Vector3 &p_a, const Vector3 &p_b);
	Vector2 get_closest_point_to_segment_uncapped_2d(const Vector2 &p_point, const Vector2 &p_a, const Vector2 &p_b);
	Vector3 get_closest_point_to_segment_uncapped(const Vector3 &p_point, const Vector3 &p_a, const Vector3 &p_b);
	int get_uv84_normal_bit(const Vector3 &p_vector);
	Variant ray_intersects_triangle(const Vector3 &p_from, const Vector3 &p_dir, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2);
	Variant segment_intersects_triangle(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2);
	PoolVector<Vector3> segment_intersects_sphere(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_sphere_pos, real_t p_sphere_radius);
	PoolVector<Vector3> segment_intersects_cylinder(const Vector3 &p_from, const Vector3 &p_to, float p_height, float p_radius);
	PoolVector<Vector3> segment_intersects_convex(const Vector3 &p_from, const Vector3 &p_to, const Vector<Plane> &p_planes);
	bool point_is_inside_triangle(const Vector2 &s, const Vector2 &a, const Vector2 &b, const Vector2 &c) const;
	bool is_polygon_clockwise(const Vector<Vector2> &p_polygon);
	bool is_point_in_polygon(const Point2 &p_point, const Vector<Vector2> &p_polygon);
	PoolVector<int> triangulate_polygon(const Vector<Vector2> &p_polygon);
	PoolVector<int> triangulate_delaunay_2d(const Vector<Vector2> &p_points);
	PoolVector<Vector2> convex_hull_2d(const Vector<Point2> &p_points);
	PoolVector<Vector3> clip_polygon(const Vector<Vector3> &p_points, const Plane &p_plane);
	// An Array because polygon operations can yield several outlines: two squares that do not
	// touch stay two in a union, and cutting a strip through the middle of a square leaves two
	// pieces. Callers must not count on exactly one entry, or on there being one.
	Array merge_polygons_2d(const Vector<Vector2> &p_polygon_a, const Vector<Vector2> &p_polygon_b);
	Array clip_polygons_2d(const Vector<Vector2> &p_polygon_a, const Vector<Vector2> &p_polygon_b);
	Array intersect_polygons_2d(const Vector<Vector2> &p_polygon_a, const Vector<Vector2> &p_polygon_b);
	Array exclude_polygons_2d(const Vector<Vector2> &p_polygon_a, const Vector<Vector2> &p_polygon_b);
	Array clip_polyline_with_polygon_2d(const Vector<Vector2> &p_polyline, const Vector<Vector2> &p_polygon);
	Array intersect_polyline_with_polygon_2d(const Vector<Vector2> &p_polyline, const Vector<Vector2> &p_polygon);
	Array offset_polygon_2d(const Vector<Vector2> &p_polygon, real_t p_delta, int p_join_type = 0);
	// Join and end types are bare ints with no enum in this class, so the compiler catches no
	// wrong value. The end type comes last, so setting it means passing the join type as well.
	Array offset_polyline_2d(const Vector<Vector2> &p_polyline, real_t p_delta, int p_join_type = 0, int p_end_type = 3);
	Dictionary make_atlas(const Vector<Size2> &p_rects);

	_Geometry();
	~_Geometry();
};

// ---- Files and directories ----

class _File : public Reference {
	ZARVO_CLASS(_File, Reference);

	// Owned by this object: close and the destructor free it, and the open methods replace it.
	// Null is the closed state, which is why the methods that work on the open file test it first.
	FileAccess *f = nullptr;
	// Kept beside the file rather than in it, so the choice can be made before opening and
	// outlives close; open hands it to the file it has just obtained.
	bool eswap = false;

protected:
	static void register_methods();

public:
	// READ_WRITE is READ | WRITE, 1 + 2 = 3, and WRITE_READ adds a further bit, 3 + 4 = 7. That
	// bit is what tells apart the mode that empties the file, so testing for WRITE with a mask
	// matches three modes and testing with == matches one.
	enum ModeFlags {
		READ = 1,
		WRITE = 2,
		READ_WRITE = 3,
		WRITE_READ = 7,
	};

	// The values have to stay contiguous: open_compressed accepts whatever lies between the first
	// and the last name. A codec added after GZIP also needs that upper bound moved.
	enum CompressionMode {
		COMPRESSION_FASTLZ = 0,
		COMPRESSION_DEFLATE = 1,
		COMPRESSION_ZSTD = 2,
		COMPRESSION_GZIP = 3,
	};

	Error open_encrypted(const String &p_path, int p_mode_flags, const PoolVector<uint8_t> &p_key);
	Error open_encrypted_pass(const String &p_path, int p_mode_flags, const String &p_pass);
	Error open_compressed(const String &p_path, int p_mode_flags, int p_compress_mode = 0);
	Error open(const String &p_path, int p_mode_flags);
	void flush();
	void close();
	String get_path() const;
	String get_path_absolute() const;
	bool is_open() const;
	void seek(int64_t p_position);
	void seek_end(int64_t p_position = 0);
	uint64_t get_position() const;
	uint64_t get_len() const;
	bool eof_reached() const;
	// The readers are const although they advance the file position: const covers the pointer f,
	// not the object behind it. Two calls in a row thus return different data.
	uint8_t get_8() const;
	uint16_t get_16() const;
	uint32_t get_32() const;
	uint64_t get_64() const;
	float get_float() const;
	double get_double() const;
	real_t get_real() const;
	// The length is 64 bits wide so that negative and oversized requests arrive unaltered and can
	// be refused or cut down, instead of wrapping on the way in.
	PoolVector<uint8_t> get_buffer(int64_t p_length) const;
	String get_line() const;
	PoolVector<String> get_csv_line(const String &p_delim = ",") const;
	String get_as_text() const;
	String get_md5(const String &p_path) const;
	String get_sha256(const String &p_path) const;
	bool get_endian_swap();
	void set_endian_swap(bool p_swap);
	Error get_error() const;
	// Reads one record as store_var writes it: a 32-bit byte count, then the encoded value. The
	// flag is handed on to decode_variant and stays false unless the caller asks for objects.
	Variant get_var(bool p_allow_objects = false) const;
	void store_8(uint8_t p_dest);
	void store_16(uint16_t p_dest);
	void store_32(uint32_t p_dest);
	void store_64(uint64_t p_dest);
	void store_float(float p_dest);
	void store_double(double p_dest);
	void store_real(real_t p_real);
	void store_buffer(const PoolVector<uint8_t> &p_buffer);
	void store_line(const String &p_string);
	void store_csv_line(const Vector<String> &p_values, const String &p_delim = ",");
	void store_string(const String &p_string);
	void store_var(const Variant &p_var, bool p_full_objects = false);
	virtual void store_pascal_string(const String &p_string);
	virtual String get_pascal_string();
	bool file_exists(const String &p_name) const;
	uint64_t get_modified_time(const String &p_file) const;

	_File();
	virtual ~_File();
};

class _Directory : public Reference {
	ZARVO_CLASS(_Directory, Reference);

	// The owned access that relative paths are resolved against. open swaps it for a new one, and
	// the methods check it for null because creating it can fail.
	DirAccess *d = nullptr;
	// Both skip settings are applied by get_next, not by the back end. They are overwritten at
	// each list_dir_begin and last until the next one.
	bool _list_skip_navigational = false;
	bool _list_skip_hidden = false;

protected:
	static void register_methods();

public:
	Error open(const String &p_path);
	Error list_dir_begin(bool p_skip_navigational = false, bool p_skip_hidden = false);
	String get_next();
	bool current_is_dir() const;
	void list_dir_end();
	int get_drive_count();
	String get_drive(int p_drive);
	int get_current_drive();
	Error change_dir(String p_dir);
	String get_current_dir();
	Error make_dir(String p_dir);
	Error make_dir_recursive(String p_dir);
	bool file_exists(String p_file);
	bool dir_exists(String p_dir);
	uint64_t get_space_left();
	Error copy(String p_from, String p_to);
	Error rename(String p_from, String p_to);
	Error remove(String p_name);

	_Directory();
	virtual ~_Directory();
};

// ---- Base64 ----

class _Marshalls : public Object {
	ZARVO_CLASS(_Marshalls, Object);

protected:
	static void register_methods();
	static _Marshalls *singleton;

public:
	static _Marshalls *get_singleton() { return singleton; }

	// Base64 spends four characters on every three bytes begun, so 10 bytes become 16 characters
	// with padding. Raw bytes and UTF-8 text carry no value type; what raw_to_base64 or
	// utf8_to_base64 made belongs to its own decoder, not to base64_to_variant.
	String variant_to_base64(const Variant &p_var, bool p_full_objects = false);
	Variant base64_to_variant(const String &p_str, bool p_allow_objects = false);
	String raw_to_base64(const PoolVector<uint8_t> &p_arr);
	PoolVector<uint8_t> base64_to_raw(const String &p_str);
	String utf8_to_base64(const String &p_str);
	String base64_to_utf8(const String &p_str);

	_Marshalls();
	~_Marshalls();
};

// ---- Threads and locks ----

class _Mutex : public Reference {
	ZARVO_CLASS(_Mutex, Reference);
	// Recursive, so a thread that holds the lock may take it again, and has to unlock as many
	// times as it locked. Unlocking from another thread, or destroying the object while it is
	// held, is undefined behaviour.
	std::recursive_mutex mutex;

protected:
	static void register_methods();

public:
	void lock();
	// Reports a busy lock through its Error instead of blocking, so the result decides whether
	// unlock is owed: it must follow a success and not a failure.
	Error try_lock();
	void unlock();
};

class _Semaphore : public Reference {
	ZARVO_CLASS(_Semaphore, Reference);
	std::mutex mutex;
	std::condition_variable condition;
	// Needed because a condition variable remembers no notification: a post that arrives before
	// the wait has to leave its trace here. Access belongs under the mutex, and a waiter must test
	// the count again after waking, since wake-ups can be spurious.
	uint64_t count = 0;

protected:
	static void register_methods();

public:
	Error wait();
	Error post();
};

class _Thread : public Reference {
	ZARVO_CLASS(_Thread, Reference);

protected:
	// A plain Variant, with no lock of its own. One thread may write it and another read it
	// without a data race only if the end of the first is waited for in between.
	Variant ret;
	Variant userdata;
	// Atomic because the running thread and the thread that holds this object can touch it at the
	// same time.
	std::atomic<bool> active{ false };
	// The target is held by id: an object freed before the thread calls it is found
	// missing instead of being used after its release.
	ObjectID target_instance_id;
	StringName target_method;
	Thread thread;

	// Script threads started and not yet through their last hook.
	static std::atomic<uint32_t> running_count;

	// Declared here and left incomplete, so its fields can change without recompiling the files
	// that include this header.
	struct StartData;

	static void register_methods();
	// Static because a thread entry point has no object to be called on; whatever it needs has to
	// come through the void pointer.
	static void _start_func(void *p_userdata);

public:
	// Low to high count from 0 to 2, so PRIORITY_MAX, 3, is the number of real priorities and
	// serves as a bound, not as a choice. A new level belongs before it.
	enum Priority {
		PRIORITY_LOW,
		PRIORITY_NORMAL,
		PRIORITY_HIGH,
		PRIORITY_MAX
	};

	// Waits up to p_msec for every script thread to end; the number still running then.
	static uint32_t wait_for_running_threads(uint64_t p_msec);

	Error start(Object *p_instance, const StringName &p_method, const Variant &p_userdata = Variant(), int p_priority = PRIORITY_NORMAL);
	String get_id() const;
	bool is_active() const;
	Variant wait_to_finish();

	_Thread() {}
	virtual ~_Thread();
};

// ---- Class registry ----

class _ClassDB : public Object {
	ZARVO_CLASS(_ClassDB, Object);

protected:
	static void register_methods();

public:
	// This class has no static pointer and no get_singleton, unlike the other published wrappers,
	// so C++ code cannot reach its object that way.
	PoolVector<String> get_class_list() const;
	PoolVector<String> get_inheriters_from_class(const StringName &p_class) const;
	StringName get_parent_class(const StringName &p_class) const;
	bool class_exists(const StringName &p_class) const;
	bool is_parent_class(const StringName &p_class, const StringName &p_inherits) const;
	bool can_instance(const StringName &p_class) const;
	Variant instance(const StringName &p_class) const;
	bool has_signal(StringName p_class, StringName p_signal) const;
	Dictionary get_signal(StringName p_class, StringName p_signal) const;
	Array get_signal_list(StringName p_class, bool p_no_inheritance = false) const;
	Array get_property_list(StringName p_class, bool p_no_inheritance = false) const;
	// Takes a live object rather than a class name, because a value belongs to an instance while
	// the lists above describe a class.
	Variant get_property(Object *p_object, const StringName &p_property) const;
	Error set_property(Object *p_object, const StringName &p_property, const Variant &p_value) const;
	bool has_method(StringName p_class, StringName p_method, bool p_no_inheritance = false) const;
	Array get_method_list(StringName p_class, bool p_no_inheritance = false) const;
	PoolVector<String> get_integer_constant_list(const StringName &p_class, bool p_no_inheritance = false) const;
	bool has_integer_constant(const StringName &p_class, const StringName &p_name) const;
	// An int has no room for "not found": a constant worth 0 and a missing one could look alike,
	// so has_integer_constant is the question to ask first.
	int get_integer_constant(const StringName &p_class, const StringName &p_name) const;
	StringName get_category(const StringName &p_node) const;
	bool is_class_enabled(StringName p_class) const;

	_ClassDB() {}
};

// ---- Engine settings ----

class _Engine : public Object {
	ZARVO_CLASS(_Engine, Object);

protected:
	static void register_methods();
	static _Engine *singleton;

public:
	static _Engine *get_singleton() { return singleton; }
	void set_iterations_per_second(int p_ips);
	int get_iterations_per_second() const;
	void set_physics_jitter_fix(float p_threshold);
	float get_physics_jitter_fix() const;
	float get_physics_interpolation_fraction() const;
	void set_target_fps(int p_fps);
	int get_target_fps() const;
	float get_frames_per_second() const;
	uint64_t get_physics_frames() const;
	uint64_t get_idle_frames() const;
	// An int, whereas the two frame counters above have 64 bits; at 60 frames a second 31 bits are
	// used up after about 414 days.
	int get_frames_drawn();
	void set_time_scale(float p_scale);
	float get_time_scale();
	MainLoop *get_main_loop() const;
	Dictionary get_version_info() const;
	Dictionary get_author_info() const;
	Array get_copyright_info() const;
	Dictionary get_donor_info() const;
	Dictionary get_license_info() const;
	String get_license_text() const;
	bool is_in_physics_frame() const;
	bool has_singleton(const String &p_name) const;
	// Looks up an object by its published name, unlike get_singleton, which returns this wrapper
	// itself. has_singleton tests a name beforehand.
	Object *get_singleton_object(const String &p_name) const;
	void set_editor_hint(bool p_enabled);
	bool is_editor_hint() const;

	_Engine();
	~_Engine();
};

// ---- JSON ----

class JSONParseResult : public Reference {
	ZARVO_CLASS(JSONParseResult, Reference);

	// Lets _JSON fill in the private fields directly, while scripts go through the setters.
	friend class _JSON;

	// A result made by a script, not by a parse, reads as a success.
	Error error = OK;
	String error_string;
	int error_line = -1;
	Variant result;

protected:
	static void register_methods();

public:
	void set_error(Error p_error);
	Error get_error() const;
	void set_error_string(const String &p_error_string);
	String get_error_string() const;
	void set_error_line(int p_error_line);
	int get_error_line() const;
	void set_result(const Variant &p_result);
	Variant get_result() const;

	JSONParseResult() {}
};

class _JSON : public Object {
	ZARVO_CLASS(_JSON, Object);

protected:
	static void register_methods();
	static _JSON *singleton;

public:
	static _JSON *get_singleton() { return singleton; }
	String print(const Variant &p_value, const String &p_indent = "", bool p_sort_keys = false);
	// Failure travels inside the returned object, so its error has to be read before its result:
	// the JSON text "null" is valid and parses to a null value, and the result alone cannot tell
	// that from a failure.
	Ref<JSONParseResult> parse(const String &p_json);

	_JSON();
	~_JSON();
};

// Registration of the classes above into the registry (with the core classes) and of the
// eight wrappers (created, published and deleted in their fixed orders).
void create_core_bind_singletons();
// Makes the classes known to the registry and is separate from making the wrapper objects, which
// create_core_bind_singletons does.
void register_core_bind_singleton_classes();
void publish_core_bind_singletons();
// Pointers obtained earlier from the get_singleton methods dangle after this call, so it belongs
// after the last use by scripts and C++ code.
void delete_core_bind_singletons();

#endif // ZARVO_CORE_BIND_H
