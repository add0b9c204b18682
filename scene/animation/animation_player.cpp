#include "scene/animation/animation_player.h"

#include <algorithm>
#include <vector>

#include "core/array.h"
#include "core/class_db.h"
#include "core/engine.h"
#include "scene/scene_string_names.h"

namespace {

// The animation name of a property "prefix/name[/...]": the text between the first "/"
// and the next one.
String name_after_prefix(const String &p_property) {
	const int start = p_property.find("/") + 1;
	const int end = p_property.find("/", start);
	return end == -1 ? p_property.substr(start, p_property.length() - start) : p_property.substr(start, end - start);
}

bool is_valid_animation_name(const String &p_name) {
	return p_name.find("/") == -1 && p_name.find(":") == -1;
}

} // namespace

AnimationPlayer::AnimationPlayer() {
	root = SceneStringNames::get_singleton()->path_pp;
}

AnimationPlayer::~AnimationPlayer() {
}

// ---- Library and blend times ----

Error AnimationPlayer::add_animation(const StringName &p_name, const Ref<Animation> &p_animation) {
	ERR_FAIL_COND_V(p_animation.is_null(), ERR_INVALID_PARAMETER);
	// A name with "/" or ":" could not be saved and loaded back under the same name, and
	// renaming to one is refused too.
	ERR_FAIL_COND_V(!is_valid_animation_name(p_name), ERR_INVALID_PARAMETER);

	Map<StringName, AnimationEntry>::Element *e = animation_set.find(p_name);
	if (e) {
		unwatch_animation(e->get().animation);
		e->get().animation = p_animation;
		clear_caches();
	} else {
		AnimationEntry entry;
		entry.name = p_name;
		entry.animation = p_animation;
		animation_set.insert(p_name, entry);
	}
	p_animation->connect(SceneStringNames::get_singleton()->tracks_changed, this, animation_changed_method_name, Vector<Variant>(),
			CONNECT_REFERENCE_COUNTED);
	return OK;
}

void AnimationPlayer::unwatch_animation(const Ref<Animation> &p_animation) {
	if (p_animation.is_valid()) {
		p_animation->_disconnect(SceneStringNames::get_singleton()->tracks_changed, this, animation_changed_method_name, false);
	}
}

void AnimationPlayer::remove_animation(const StringName &p_name) {
	ERR_FAIL_COND(!animation_set.has(p_name));
	stop(true);
	unwatch_animation(animation_set[p_name].animation);
	animation_set.erase(p_name);
	clear_caches();
}

void AnimationPlayer::rename_animation(const StringName &p_name, const StringName &p_new_name) {
	ERR_FAIL_COND(!animation_set.has(p_name));
	ERR_FAIL_COND(String(p_new_name).find("/") != -1 || String(p_new_name).find(":") != -1);
	ERR_FAIL_COND(animation_set.has(p_new_name));

	stop(true);
	AnimationEntry entry = animation_set[p_name];
	entry.name = p_new_name;
	animation_set.erase(p_name);
	animation_set.insert(p_new_name, entry);

	List<BlendPair> to_erase;
	Map<BlendPair, float> to_insert;
	for (const Map<BlendPair, float>::Element *e = blend_times.front(); e; e = e->next()) {
		BlendPair pair = e->key();
		if (pair.from != p_name && pair.to != p_name) {
			continue;
		}
		to_erase.push_back(pair);
		if (pair.from == p_name) {
			pair.from = p_new_name;
		}
		if (pair.to == p_name) {
			pair.to = p_new_name;
		}
		to_insert[pair] = e->get();
	}
	for (const List<BlendPair>::Element *e = to_erase.front(); e; e = e->next()) {
		blend_times.erase(e->get());
	}
	for (const Map<BlendPair, float>::Element *e = to_insert.front(); e; e = e->next()) {
		blend_times[e->key()] = e->get();
	}

	if (autoplay == String(p_name)) {
		autoplay = p_new_name;
	}
	_rename_references(p_name, p_new_name);
	clear_caches();
}

void AnimationPlayer::_rename_references(const StringName &p_from, const StringName &p_to) {
	if (playback.assigned == p_from) {
		playback.assigned = p_to;
	}
	for (List<StringName>::Element *e = animation_queue.front(); e; e = e->next()) {
		if (e->get() == p_from) {
			e->get() = p_to;
		}
	}
	for (Map<StringName, AnimationEntry>::Element *e = animation_set.front(); e; e = e->next()) {
		if (e->get().next_animation == p_from) {
			e->get().next_animation = p_to;
		}
	}
}

bool AnimationPlayer::has_animation(const StringName &p_name) const {
	return animation_set.has(p_name);
}

Ref<Animation> AnimationPlayer::get_animation(const StringName &p_name) const {
	ERR_FAIL_COND_V(!animation_set.has(p_name), Ref<Animation>());
	return animation_set[p_name].animation;
}

void AnimationPlayer::get_animation_list_sorted(List<StringName> *p_animations) const {
	std::vector<String> names;
	for (const Map<StringName, AnimationEntry>::Element *e = animation_set.front(); e; e = e->next()) {
		names.push_back(e->key());
	}
	std::sort(names.begin(), names.end());
	for (const String &name : names) {
		p_animations->push_back(name);
	}
}

PoolStringArray AnimationPlayer::get_animation_list() const {
	List<StringName> names;
	get_animation_list_sorted(&names);
	PoolStringArray out;
	for (const List<StringName>::Element *e = names.front(); e; e = e->next()) {
		out.push_back(e->get());
	}
	return out;
}

StringName AnimationPlayer::find_animation(const Ref<Animation> &p_animation) const {
	for (const Map<StringName, AnimationEntry>::Element *e = animation_set.front(); e; e = e->next()) {
		if (e->get().animation == p_animation) {
			return e->key();
		}
	}
	return StringName();
}

void AnimationPlayer::animation_set_next(const StringName &p_animation, const StringName &p_next) {
	ERR_FAIL_COND(!animation_set.has(p_animation));
	animation_set[p_animation].next_animation = p_next;
}

StringName AnimationPlayer::animation_get_next(const StringName &p_animation) const {
	const Map<StringName, AnimationEntry>::Element *e = animation_set.find(p_animation);
	return e ? e->get().next_animation : StringName();
}

void AnimationPlayer::set_blend_time(const StringName &p_animation1, const StringName &p_animation2, float p_time) {
	ERR_FAIL_COND(!animation_set.has(p_animation1));
	ERR_FAIL_COND(!animation_set.has(p_animation2));
	ERR_FAIL_COND(p_time < 0);
	BlendPair pair;
	pair.from = p_animation1;
	pair.to = p_animation2;
	if (p_time == 0) {
		blend_times.erase(pair);
	} else {
		blend_times[pair] = p_time;
	}
}

float AnimationPlayer::get_blend_time(const StringName &p_animation1, const StringName &p_animation2) const {
	BlendPair pair;
	pair.from = p_animation1;
	pair.to = p_animation2;
	const Map<BlendPair, float>::Element *e = blend_times.find(pair);
	return e ? e->get() : 0.0f;
}

// ---- Stored form ----

bool AnimationPlayer::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (name.begins_with("playback/play")) {
		set_current_animation(p_value);
		return true;
	}
	if (name.begins_with("anims/")) {
		Ref<Animation> animation(Object::cast_to<Animation>(p_value.get_validated_object()));
		add_animation(name_after_prefix(name), animation);
		return true;
	}
	if (name.begins_with("next/")) {
		animation_set_next(name_after_prefix(name), StringName(String(p_value)));
		return true;
	}
	if (p_name == SceneStringNames::get_singleton()->blend_times) {
		const Array array = p_value;
		const int len = array.size();
		ERR_FAIL_COND_V(len % 3, false);
		for (int i = 0; i < len / 3; i++) {
			set_blend_time(StringName(String(array[i * 3])), StringName(String(array[i * 3 + 1])),
					float(array[i * 3 + 2]));
		}
		return true;
	}
	return false;
}

bool AnimationPlayer::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name == "playback/play") {
		r_ret = get_current_animation();
		return true;
	}
	if (name.begins_with("anims/")) {
		r_ret = get_animation(name_after_prefix(name));
		return true;
	}
	if (name.begins_with("next/")) {
		r_ret = String(animation_get_next(name_after_prefix(name)));
		return true;
	}
	if (p_name == SceneStringNames::get_singleton()->blend_times) {
		Array array;
		for (const Map<BlendPair, float>::Element *e = blend_times.front(); e; e = e->next()) {
			array.push_back(String(e->key().from));
			array.push_back(String(e->key().to));
			array.push_back(e->get());
		}
		r_ret = array;
		return true;
	}
	return false;
}

void AnimationPlayer::_get_property_list(List<PropertyInfo> *p_list) const {
	std::vector<PropertyInfo> entries;
	for (const Map<StringName, AnimationEntry>::Element *e = animation_set.front(); e; e = e->next()) {
		const String name = e->key();
		entries.push_back(PropertyInfo(Variant::OBJECT, "anims/" + name, PROPERTY_HINT_RESOURCE_TYPE, "Animation",
				PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL | 2097152));
		if (e->get().next_animation != StringName()) {
			entries.push_back(PropertyInfo(Variant::STRING, "next/" + name, PROPERTY_HINT_NONE, "",
					PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL));
		}
	}
	std::sort(entries.begin(), entries.end(),
			[](const PropertyInfo &p_a, const PropertyInfo &p_b) { return p_a.name < p_b.name; });
	for (const PropertyInfo &info : entries) {
		p_list->push_back(info);
	}
	p_list->push_back(PropertyInfo(Variant::ARRAY, "blend_times", PROPERTY_HINT_NONE, "",
			PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL));
}

void AnimationPlayer::validate_property(PropertyInfo &p_property) const {
	if (p_property.name != "current_animation") {
		Node::validate_property(p_property);
		return;
	}
	List<StringName> names;
	get_animation_list_sorted(&names);
	String hint = "[stop]";
	for (const List<StringName>::Element *e = names.front(); e; e = e->next()) {
		hint += "," + String(e->get());
	}
	p_property.hint_string = hint;
}

void AnimationPlayer::list_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	const String function = p_function;
	if (p_idx == 0 && (function == "play" || function == "play_backwards" || function == "remove_animation" || function == "has_animation" || function == "queue")) {
		List<StringName> names;
		get_animation_list_sorted(&names);
		for (const List<StringName>::Element *e = names.front(); e; e = e->next()) {
			r_options->push_back("\"" + String(e->get()) + "\"");
		}
	}
	Node::list_argument_options(p_function, p_idx, r_options);
}

// ---- Playback control ----

void AnimationPlayer::play(const StringName &p_name, float p_custom_blend, float p_custom_scale, bool p_from_end) {
	StringName name = p_name;
	if (String(name).empty()) {
		name = playback.assigned;
	}
	ERR_FAIL_COND(!animation_set.has(name));

	PlaybackCursor &c = playback.current;
	if (c.from) {
		float blend_time = 0;
		if (p_custom_blend >= 0) {
			blend_time = p_custom_blend;
		} else {
			BlendPair pair;
			pair.from = c.from->name;
			pair.to = name;
			if (blend_times.has(pair)) {
				blend_time = blend_times[pair];
			} else {
				pair.from = wildcard_name;
				if (blend_times.has(pair)) {
					blend_time = blend_times[pair];
				} else {
					pair.from = c.from->name;
					pair.to = wildcard_name;
					if (blend_times.has(pair)) {
						blend_time = blend_times[pair];
					}
				}
			}
		}
		if (p_custom_blend < 0 && blend_time == 0 && default_blend_time != 0) {
			blend_time = default_blend_time;
		}
		if (blend_time > 0) {
			FadingPlayback fade;
			fade.cursor = c;
			fade.fade_time = blend_time;
			fade.fade_left = blend_time;
			playback.fading.push_back(fade);
		}
	}

	if (get_current_animation() != String(p_name)) {
		stop_playing_node_caches();
	}

	c.from = &animation_set[name];
	if (playback.assigned != name) {
		c.position = p_from_end ? c.from->animation->get_length() : 0;
	} else if (p_from_end && c.position == 0) {
		c.position = c.from->animation->get_length();
	} else if (!p_from_end && c.position == c.from->animation->get_length()) {
		c.position = 0;
	}
	c.speed = p_custom_scale;
	playback.assigned = name;
	playback.seek_pending = false;
	playback.start_pending = true;

	if (!reached_end) {
		animation_queue.clear();
	}
	set_process_enabled(true);
	playing = true;
	emit_signal(SceneStringNames::get_singleton()->animation_started, String(playback.assigned));

	const StringName next = animation_get_next(p_name);
	if (next != StringName() && animation_set.has(next)) {
		queue(next);
	}
}

void AnimationPlayer::play_backwards(const StringName &p_name, float p_custom_blend) {
	play(p_name, p_custom_blend, -1.0f, true);
}

void AnimationPlayer::queue(const StringName &p_name) {
	if (!is_playing()) {
		play(p_name);
	} else {
		animation_queue.push_back(p_name);
	}
}

PoolStringArray AnimationPlayer::get_queue() {
	PoolStringArray out;
	for (const List<StringName>::Element *e = animation_queue.front(); e; e = e->next()) {
		out.push_back(e->get());
	}
	return out;
}

void AnimationPlayer::stop(bool p_reset) {
	stop_playing_node_caches();
	playback.fading.clear();
	if (p_reset) {
		playback.current.from = nullptr;
		playback.current.position = 0;
		playback.current.speed = 1.0f;
	}
	set_process_enabled(false);
	animation_queue.clear();
	playing = false;
}

void AnimationPlayer::set_current_animation(const String &p_anim) {
	if (p_anim == "[stop]" || p_anim.empty()) {
		stop(true);
	} else if (!is_playing() || String(playback.assigned) != p_anim) {
		play(p_anim);
	}
}

String AnimationPlayer::get_current_animation() const {
	return is_playing() ? String(playback.assigned) : String();
}

void AnimationPlayer::set_assigned_animation(const String &p_anim) {
	if (is_playing()) {
		play(p_anim);
		return;
	}
	ERR_FAIL_COND(!animation_set.has(p_anim));
	playback.current.position = 0;
	playback.current.from = &animation_set[p_anim];
	playback.assigned = p_anim;
}

void AnimationPlayer::seek(float p_time, bool p_update) {
	if (!playback.current.from) {
		if (String(playback.assigned).empty()) {
			ERR_FAIL_COND(!playback.current.from);
		}
		ERR_FAIL_COND(!animation_set.has(playback.assigned));
		playback.current.from = &animation_set[playback.assigned];
	}
	playback.current.position = p_time;
	playback.seek_pending = true;
	if (p_update) {
		process_frame(0);
	}
}

float AnimationPlayer::get_current_animation_position() const {
	ERR_FAIL_COND_V(!playback.current.from, 0);
	return playback.current.position;
}

float AnimationPlayer::get_current_animation_length() const {
	ERR_FAIL_COND_V(!playback.current.from, 0);
	return playback.current.from->animation->get_length();
}

float AnimationPlayer::get_playing_speed() const {
	return playing ? speed_scale * playback.current.speed : 0.0f;
}

void AnimationPlayer::set_process_enabled(bool p_process, bool p_force) {
	if (process_enabled == p_process && !p_force) {
		return;
	}
	switch (animation_process_mode) {
		case ANIMATION_PROCESS_PHYSICS:
			set_physics_process_internal(p_process && active);
			break;
		case ANIMATION_PROCESS_IDLE:
			set_process_internal(p_process && active);
			break;
		default:
			break;
	}
	process_enabled = p_process;
}

void AnimationPlayer::set_active(bool p_active) {
	if (active == p_active) {
		return;
	}
	active = p_active;
	set_process_enabled(process_enabled, true);
}

void AnimationPlayer::set_method_call_mode(AnimationMethodCallMode p_mode) {
	ERR_FAIL_INDEX(int(p_mode), ANIMATION_METHOD_CALL_IMMEDIATE + 1);
	method_call_mode = p_mode;
}

void AnimationPlayer::set_animation_process_mode(AnimationProcessMode p_mode) {
	// A mode from a file or a script outside the list is refused, never stored.
	ERR_FAIL_INDEX(int(p_mode), ANIMATION_PROCESS_MANUAL + 1);
	if (animation_process_mode == p_mode) {
		return;
	}
	const bool was_enabled = process_enabled;
	if (was_enabled) {
		set_process_enabled(false);
	}
	animation_process_mode = p_mode;
	if (was_enabled) {
		set_process_enabled(true);
	}
}

void AnimationPlayer::set_autoplay(const String &p_name) {
	if (is_inside_tree()) {
		WARN_PRINT("Setting autoplay after the node has been added to the scene has no effect.");
	}
	autoplay = p_name;
}

void AnimationPlayer::set_root(const NodePath &p_root) {
	root = p_root;
	clear_caches();
}

void AnimationPlayer::stop_playing_node_caches() {
	for (Set<NodeCache *>::Element *e = playing_node_caches.front(); e; e = e->next()) {
		NodeCache *nc = e->get();
		if (nc->node && nc->audio_active) {
			nc->node->call(stop_name);
		}
		if (nc->node && nc->nested_playing) {
			AnimationPlayer *nested = Object::cast_to<AnimationPlayer>(nc->node);
			if (nested) {
				nested->stop(true);
			}
		}
	}
	playing_node_caches.clear();
}

void AnimationPlayer::clear_caches() {
	stop_playing_node_caches();
	cache_generation++;
	node_caches.clear();
	for (Map<StringName, AnimationEntry>::Element *e = animation_set.front(); e; e = e->next()) {
		e->get().node_cache.clear();
	}
	cache_update_size = 0;
	cache_update_prop_size = 0;
	cache_update_bezier_size = 0;
}

void AnimationPlayer::_node_removed(Node *) {
	clear_caches();
}

void AnimationPlayer::_animation_changed() {
	clear_caches();
	emit_signal("caches_cleared");
	if (is_playing()) {
		playback.seek_pending = true;
	}
}

// ---- Script interface ----

void AnimationPlayer::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_node_removed", &AnimationPlayer::_node_removed);
	ClassDB::bind_method("_animation_changed", &AnimationPlayer::_animation_changed);
	ClassDB::bind_method("add_animation", &AnimationPlayer::add_animation);
	ClassDB::bind_method("remove_animation", &AnimationPlayer::remove_animation);
	ClassDB::bind_method("rename_animation", &AnimationPlayer::rename_animation);
	ClassDB::bind_method("has_animation", &AnimationPlayer::has_animation);
	ClassDB::bind_method("get_animation", &AnimationPlayer::get_animation);
	ClassDB::bind_method("get_animation_list", &AnimationPlayer::get_animation_list);
	ClassDB::bind_method("animation_set_next", &AnimationPlayer::animation_set_next);
	ClassDB::bind_method("animation_get_next", &AnimationPlayer::animation_get_next);
	ClassDB::bind_method("set_blend_time", &AnimationPlayer::set_blend_time);
	ClassDB::bind_method("get_blend_time", &AnimationPlayer::get_blend_time);
	ClassDB::bind_method("set_default_blend_time", &AnimationPlayer::set_default_blend_time);
	ClassDB::bind_method("get_default_blend_time", &AnimationPlayer::get_default_blend_time);

	ClassDB::bind_method("play", &AnimationPlayer::play, String(""), -1, 1.0f, false);
	ClassDB::bind_method("play_backwards", &AnimationPlayer::play_backwards, String(""), -1);
	ClassDB::bind_method("stop", &AnimationPlayer::stop, true);
	ClassDB::bind_method("is_playing", &AnimationPlayer::is_playing);
	ClassDB::bind_method("set_current_animation", &AnimationPlayer::set_current_animation);
	ClassDB::bind_method("get_current_animation", &AnimationPlayer::get_current_animation);
	ClassDB::bind_method("set_assigned_animation", &AnimationPlayer::set_assigned_animation);
	ClassDB::bind_method("get_assigned_animation", &AnimationPlayer::get_assigned_animation);
	ClassDB::bind_method("queue", &AnimationPlayer::queue);
	ClassDB::bind_method("get_queue", &AnimationPlayer::get_queue);
	ClassDB::bind_method("clear_queue", &AnimationPlayer::clear_queue);

	ClassDB::bind_method("set_active", &AnimationPlayer::set_active);
	ClassDB::bind_method("is_active", &AnimationPlayer::is_active);
	ClassDB::bind_method("set_speed_scale", &AnimationPlayer::set_speed_scale);
	ClassDB::bind_method("get_speed_scale", &AnimationPlayer::get_speed_scale);
	ClassDB::bind_method("get_playing_speed", &AnimationPlayer::get_playing_speed);
	ClassDB::bind_method("set_autoplay", &AnimationPlayer::set_autoplay);
	ClassDB::bind_method("get_autoplay", &AnimationPlayer::get_autoplay);
	ClassDB::bind_method("set_reset_on_save_enabled", &AnimationPlayer::set_reset_on_save_enabled);
	ClassDB::bind_method("is_reset_on_save_enabled", &AnimationPlayer::is_reset_on_save_enabled);
	ClassDB::bind_method("set_root", &AnimationPlayer::set_root);
	ClassDB::bind_method("get_root", &AnimationPlayer::get_root);
	ClassDB::bind_method("find_animation", &AnimationPlayer::find_animation);
	ClassDB::bind_method("clear_caches", &AnimationPlayer::clear_caches);
	ClassDB::bind_method("set_animation_process_mode", &AnimationPlayer::set_animation_process_mode);
	ClassDB::bind_method("get_animation_process_mode", &AnimationPlayer::get_animation_process_mode);
	ClassDB::bind_method("set_method_call_mode", &AnimationPlayer::set_method_call_mode);
	ClassDB::bind_method("get_method_call_mode", &AnimationPlayer::get_method_call_mode);
	ClassDB::bind_method("get_current_animation_position", &AnimationPlayer::get_current_animation_position);
	ClassDB::bind_method("get_current_animation_length", &AnimationPlayer::get_current_animation_length);
	ClassDB::bind_method("seek", &AnimationPlayer::seek, false);
	ClassDB::bind_method("advance", &AnimationPlayer::advance);

	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "root_node"), "set_root", "get_root");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::STRING, "current_animation", PROPERTY_HINT_ENUM, "",
					PROPERTY_USAGE_EDITOR | 32768),
			"set_current_animation", "get_current_animation");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "assigned_animation", PROPERTY_HINT_NONE, "", 0),
			"set_assigned_animation", "get_assigned_animation");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::STRING, "autoplay", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
			"set_autoplay", "get_autoplay");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "reset_on_save"), "set_reset_on_save_enabled",
			"is_reset_on_save_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "current_animation_length", PROPERTY_HINT_NONE, "", 0),
			StringName(), "get_current_animation_length");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "current_animation_position", PROPERTY_HINT_NONE, "", 0), StringName(),
			"get_current_animation_position");
	ClassDB::add_property_group(cls, "Playback Options", "playback_");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "playback_process_mode", PROPERTY_HINT_ENUM, "Physics,Idle,Manual"),
			"set_animation_process_mode", "get_animation_process_mode");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "playback_default_blend_time", PROPERTY_HINT_RANGE, "0,4096,0.01"),
			"set_default_blend_time", "get_default_blend_time");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "playback_active", PROPERTY_HINT_NONE, "", 0),
			"set_active", "is_active");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "playback_speed", PROPERTY_HINT_RANGE, "-64,64,0.01"),
			"set_speed_scale", "get_speed_scale");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "method_call_mode", PROPERTY_HINT_ENUM, "Deferred,Immediate"),
			"set_method_call_mode", "get_method_call_mode");

	ClassDB::add_signal(cls, MethodSignature("animation_finished", PropertyInfo(Variant::STRING, "anim_name")));
	ClassDB::add_signal(cls, MethodSignature("animation_changed", PropertyInfo(Variant::STRING, "old_name"), PropertyInfo(Variant::STRING, "new_name")));
	ClassDB::add_signal(cls, MethodSignature("animation_started", PropertyInfo(Variant::STRING, "anim_name")));
	ClassDB::add_signal(cls, MethodSignature("caches_cleared"));

	ClassDB::bind_integer_constant(cls, StringName(), "ANIMATION_PROCESS_PHYSICS", ANIMATION_PROCESS_PHYSICS);
	ClassDB::bind_integer_constant(cls, StringName(), "ANIMATION_PROCESS_IDLE", ANIMATION_PROCESS_IDLE);
	ClassDB::bind_integer_constant(cls, StringName(), "ANIMATION_PROCESS_MANUAL", ANIMATION_PROCESS_MANUAL);
	ClassDB::bind_integer_constant(cls, StringName(), "ANIMATION_METHOD_CALL_DEFERRED",
			ANIMATION_METHOD_CALL_DEFERRED);
	ClassDB::bind_integer_constant(cls, StringName(), "ANIMATION_METHOD_CALL_IMMEDIATE",
			ANIMATION_METHOD_CALL_IMMEDIATE);
}
