/*
 * Stores named lists of textures with a speed and a loop flag, and plays one of them on a 2D node.
 * While a sprite plays, the internal process notification calls advance, which spends the elapsed
 * seconds against frame_time_left, moves the frame index and requests a redraw; the draw
 * notification then looks up the texture and its normal map by animation name and index. The
 * sprite holds only that name and index while the shared resource may change underneath, so
 * lookups check them again and the resource's changed signal brings the index back into range.
 */
#include "scene/2d/animated_sprite.h"

#include <cmath>

#include "core/class_db.h"
#include "core/engine.h"
#include "scene/scene_string_names.h"

namespace {

// Passed to the object model as it is; the runtime gives it no meaning of its own.
const uint32_t USAGE_BIT_25 = 1u << 25;
const uint32_t USAGE_BIT_20 = 1u << 20;

// Stored as a float: a finite double past its range would become inf.
bool is_valid_speed(double p_fps) {
	// Not-a-number fails the first comparison. A value such as 1e39 is finite as a double and is
	// caught only by the last test.
	return p_fps >= 0 && std::isfinite(p_fps) && std::isfinite(float(p_fps));
}

// An object of another class casts to null and gives an empty reference. The callers still store
// it, so the indices of later frames do not shift; draw_frame draws nothing for it.
Ref<Texture> texture_of(const Variant &p_value) {
	return Ref<Texture>(Object::cast_to<Texture>(static_cast<Object *>(p_value)));
}

} // namespace

// ---- SpriteFrames ----

SpriteFrames::SpriteFrames() {
	// A new resource already has one animation without frames, so frames can be added under the
	// default name at once.
	add_animation(SceneStringNames::get_singleton()->_default);
}

SpriteFrames::~SpriteFrames() {
	animations.clear();
}

// Pairs an animation with its normal maps by name alone: "run" looks for "run_normal". The
// companion is an ordinary entry of the same map and need not exist.
StringName SpriteFrames::normal_name(const StringName &p_anim) {
	return StringName(String(p_anim) + "_normal");
}

void SpriteFrames::add_animation(const StringName &p_anim) {
	// Refusing a name already in use keeps the frames stored under it from being replaced by an
	// empty entry.
	ERR_FAIL_COND(animations.has(p_anim));
	animations[p_anim] = AnimationEntry();
	animations[p_anim].normal_animation = normal_name(p_anim);
}

bool SpriteFrames::has_animation(const StringName &p_anim) const {
	return animations.has(p_anim);
}

void SpriteFrames::remove_animation(const StringName &p_anim) {
	animations.erase(p_anim);
}

void SpriteFrames::rename_animation(const StringName &p_prev, const StringName &p_next) {
	ERR_FAIL_COND(!animations.has(p_prev));
	ERR_FAIL_COND(animations.has(p_next));
	// The entry is copied out first because erasing the old key destroys it. The companion
	// animation is not renamed along with it: after "run" becomes "walk", normal maps are looked
	// for in "walk_normal". Renaming to the same name is refused by the check above.
	AnimationEntry entry = animations[p_prev];
	animations.erase(p_prev);
	entry.normal_animation = normal_name(p_next);
	animations[p_next] = entry;
}

PoolStringArray SpriteFrames::get_animation_names() const {
	Vector<String> names;
	for (const Map<StringName, AnimationEntry>::Element *E = animations.front(); E; E = E->next()) {
		names.push_back(E->key());
	}
	// Sorted as strings, so the result does not depend on how the map orders its StringName keys.
	names.sort();
	PoolStringArray out;
	for (int i = 0; i < names.size(); i++) {
		out.push_back(names[i]);
	}
	return out;
}

void SpriteFrames::set_animation_speed(const StringName &p_anim, double p_fps) {
	// Zero is accepted and holds the sprite still, since frame_duration then returns 0.
	// Not-a-number passes this comparison and is stopped by the next one.
	ERR_FAIL_COND(p_fps < 0);
	ERR_FAIL_COND(!std::isfinite(p_fps));
	// The speed is stored as a float: a finite double past its range would become inf.
	ERR_FAIL_COND(!std::isfinite(float(p_fps)));
	Map<StringName, AnimationEntry>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND(!E);
	E->get().speed = float(p_fps);
}

double SpriteFrames::get_animation_speed(const StringName &p_anim) const {
	const Map<StringName, AnimationEntry>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND_V(!E, 0);
	return E->get().speed;
}

void SpriteFrames::set_animation_loop(const StringName &p_anim, bool p_loop) {
	Map<StringName, AnimationEntry>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND(!E);
	E->get().loop = p_loop;
}

bool SpriteFrames::get_animation_loop(const StringName &p_anim) const {
	const Map<StringName, AnimationEntry>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND_V(!E, false);
	return E->get().loop;
}

void SpriteFrames::add_frame(const StringName &p_anim, const Ref<Texture> &p_frame, int p_at_pos) {
	Map<StringName, AnimationEntry>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND(!E);
	Vector<Ref<Texture>> &list = E->get().frames;
	// With three frames, position 1 inserts before the second one, while 3 or the default -1
	// appends. A position out of range is not an error.
	if (p_at_pos >= 0 && p_at_pos < list.size()) {
		list.insert(p_at_pos, p_frame);
	} else {
		list.push_back(p_frame);
	}
	// Reaches _res_changed of the sprites that show this resource.
	emit_changed();
}

int SpriteFrames::get_frame_count(const StringName &p_anim) const {
	const Map<StringName, AnimationEntry>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND_V(!E, 0);
	return E->get().frames.size();
}

Ref<Texture> SpriteFrames::get_frame(const StringName &p_anim, int p_idx) const {
	const Map<StringName, AnimationEntry>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND_V(!E, Ref<Texture>());
	ERR_FAIL_COND_V(p_idx < 0, Ref<Texture>());
	// An index past the end quietly gives an empty reference, while a negative one is reported as
	// an error.
	if (p_idx >= E->get().frames.size()) {
		return Ref<Texture>();
	}
	return E->get().frames[p_idx];
}

void SpriteFrames::set_frame(const StringName &p_anim, int p_idx, const Ref<Texture> &p_frame) {
	Map<StringName, AnimationEntry>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND(!E);
	ERR_FAIL_COND(p_idx < 0);
	// The list does not grow here: an index past the end is ignored, and new frames go through
	// add_frame.
	if (p_idx >= E->get().frames.size()) {
		return;
	}
	E->get().frames.set(p_idx, p_frame);
}

void SpriteFrames::remove_frame(const StringName &p_anim, int p_idx) {
	Map<StringName, AnimationEntry>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND(!E);
	E->get().frames.remove(p_idx);
	// Sent after the removal, so that sprites clamp their index against the shortened list. A
	// sprite on frame 3 of four frames moves to frame 2.
	emit_changed();
}

void SpriteFrames::clear(const StringName &p_anim) {
	Map<StringName, AnimationEntry>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND(!E);
	// Only the frames go; the animation keeps its name, speed and loop flag. Sprites showing it
	// fall back to index 0.
	E->get().frames.clear();
	emit_changed();
}

void SpriteFrames::clear_all() {
	animations.clear();
	// Restores the state the constructor leaves; _set_frames relies on this entry being there.
	add_animation(SceneStringNames::get_singleton()->_default);
}

Ref<Texture> SpriteFrames::get_normal_frame(const StringName &p_anim, int p_idx) const {
	const Map<StringName, AnimationEntry>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND_V(!E, Ref<Texture>());
	ERR_FAIL_COND_V(p_idx < 0, Ref<Texture>());
	// The companion may be missing or have fewer frames than the animation itself. Both cases give
	// an empty reference without an error, and the frame is then drawn without a normal map.
	const Map<StringName, AnimationEntry>::Element *EN = animations.find(E->get().normal_animation);
	if (!EN || p_idx >= EN->get().frames.size()) {
		return Ref<Texture>();
	}
	return EN->get().frames[p_idx];
}

// Takes a plain list of textures, without names or speeds, into the default animation. Everything
// stored before is dropped, and the speed and loop flag return to their defaults.
void SpriteFrames::_set_frames(const Array &p_frames) {
	clear_all();
	Map<StringName, AnimationEntry>::Element *E = animations.find(SceneStringNames::get_singleton()->_default);
	ERR_FAIL_COND(!E);
	// The list gets its full length first because the loop below replaces elements by index.
	E->get().frames.resize(p_frames.size());
	for (int i = 0; i < E->get().frames.size(); i++) {
		E->get().frames.set(i, texture_of(p_frames[i]));
	}
}

// Writes the four keys that _set_animations requires of an entry; a key renamed here has to be
// renamed there as well.
Array SpriteFrames::_get_animations() const {
	Array out;
	for (const Map<StringName, AnimationEntry>::Element *E = animations.front(); E; E = E->next()) {
		Dictionary d;
		d["name"] = E->key();
		d["speed"] = E->get().speed;
		d["loop"] = E->get().loop;
		Array list;
		for (int i = 0; i < E->get().frames.size(); i++) {
			list.push_back(E->get().frames[i]);
		}
		d["frames"] = list;
		out.push_back(d);
	}
	return out;
}

void SpriteFrames::_set_animations(const Array &p_animations) {
	// The default animation is not added back here, so an empty array leaves the resource with no
	// animations at all.
	animations.clear();
	for (int i = 0; i < p_animations.size(); i++) {
		Dictionary d = p_animations[i];
		// An entry lacking one of the four keys is reported and skipped; the rest of the array
		// still loads.
		ERR_CONTINUE(!d.has("name"));
		ERR_CONTINUE(!d.has("speed"));
		ERR_CONTINUE(!d.has("loop"));
		ERR_CONTINUE(!d.has("frames"));

		AnimationEntry entry;
		const double speed = d["speed"];
		// A stored speed the sprite cannot step by keeps the default; the frames still load.
		if (is_valid_speed(speed)) {
			entry.speed = float(speed);
		} else {
			ERR_PRINT("Condition \"p_fps < 0 || !is_finite(p_fps)\" is true.");
		}
		entry.loop = !d["loop"].is_zero();
		const Array list = d["frames"];
		for (int j = 0; j < list.size(); j++) {
			entry.frames.push_back(texture_of(list[j]));
		}
		const StringName name = d["name"];
		// The companion animation is paired by name, so reloading keeps the normal maps.
		entry.normal_animation = normal_name(name);
		// When two entries carry the same name, the later one replaces the earlier.
		animations[name] = entry;
	}
}

void SpriteFrames::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("add_animation", &SpriteFrames::add_animation);
	ClassDB::bind_method("has_animation", &SpriteFrames::has_animation);
	ClassDB::bind_method("remove_animation", &SpriteFrames::remove_animation);
	ClassDB::bind_method("rename_animation", &SpriteFrames::rename_animation);
	ClassDB::bind_method("get_animation_names", &SpriteFrames::get_animation_names);
	ClassDB::bind_method("set_animation_speed", &SpriteFrames::set_animation_speed);
	ClassDB::bind_method("get_animation_speed", &SpriteFrames::get_animation_speed);
	ClassDB::bind_method("set_animation_loop", &SpriteFrames::set_animation_loop);
	ClassDB::bind_method("get_animation_loop", &SpriteFrames::get_animation_loop);
	// The bound default repeats the one in the header; if the two differ, scripts and C++ callers
	// that leave the position out get different results.
	ClassDB::bind_method("add_frame", &SpriteFrames::add_frame, -1);
	ClassDB::bind_method("get_frame_count", &SpriteFrames::get_frame_count);
	ClassDB::bind_method("get_frame", &SpriteFrames::get_frame);
	ClassDB::bind_method("set_frame", &SpriteFrames::set_frame);
	ClassDB::bind_method("remove_frame", &SpriteFrames::remove_frame);
	ClassDB::bind_method("clear", &SpriteFrames::clear);
	ClassDB::bind_method("clear_all", &SpriteFrames::clear_all);
	ClassDB::bind_method("_set_frames", &SpriteFrames::_set_frames);
	ClassDB::bind_method("_get_frames", &SpriteFrames::_get_frames);
	ClassDB::bind_method("_set_animations", &SpriteFrames::_set_animations);
	ClassDB::bind_method("_get_animations", &SpriteFrames::_get_animations);
	// This property only takes data in: its getter returns an empty array, and the content is read
	// back through "animations".
	ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "frames", PROPERTY_HINT_NONE, "", 0), "_set_frames",
			"_get_frames");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::ARRAY, "animations", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR | USAGE_BIT_20),
			"_set_animations", "_get_animations");
}

// ---- AnimatedSprite ----

float AnimatedSprite::frame_duration() const {
	if (frames.is_valid() && frames->has_animation(animation)) {
		// A speed of 5 frames per second at scale 2 gives 10, so a frame lasts 0.1 seconds. The 0
		// returned below means that there is no duration to step by, which advance checks for.
		const float speed = float(frames->get_animation_speed(animation)) * speed_scale;
		if (speed > 0) {
			return 1.0f / speed;
		}
	}
	return 0.0f;
}

void AnimatedSprite::reset_frame_timer() {
	// Does nothing while stopped, so play and _set_playing have to set the flag before they call
	// this.
	if (!playing) {
		return;
	}
	frame_time_left = frame_duration();
	// Lets a non-looping animation announce its end once more after a restart or a change of
	// frame.
	end_reached = false;
}

void AnimatedSprite::advance(float p_delta) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (frames.is_null() || !frames->has_animation(animation) || frame < 0) {
		return;
	}
	const float speed = float(frames->get_animation_speed(animation)) * speed_scale;
	if (speed == 0) {
		return;
	}
	float remaining = p_delta;
	// Only a finite positive duration consumes time; any other would step frames forever.
	const float duration = frame_duration();
	if (remaining == 0 || !(duration > 0) || !std::isfinite(duration)) {
		return;
	}
	// One step for a frame whose time ran out at the end of the last idle step, then at
	// most one per whole duration: a duration below the resolution of the remaining time
	// cannot turn the loop into a hang. A negative step consumes no frame time, so it
	// takes at most the one step; no whole count of it is ever converted.
	const double whole = std::floor(double(remaining) / double(duration));
	int64_t steps_left = 1;
	// Converting a double of 2^63 (about 9.22e18) or more to int64_t is undefined; the limit lies
	// below that and leaves room for the one added below.
	if (whole >= 9.0e18) {
		steps_left = INT64_MAX;
	} else if (whole > 0) {
		// With a duration of 0.2, 0.1 left on the frame and a step of 0.55, the whole count is 2
		// and three steps are allowed. The loop spends 0.1, 0.2 and 0.2, steps three times and
		// leaves 0.15 on the last frame.
		steps_left = int64_t(whole) + 1;
	}
	const bool loop = frames->get_animation_loop(animation);

	while (remaining != 0) {
		if (frame_time_left <= 0) {
			if (steps_left == 0) {
				break;
			}
			steps_left--;
			frame_time_left = duration;
			const int count = frames->get_frame_count(animation);
			if (!backwards && frame < count - 1) {
				frame++;
			} else if (backwards && frame > 0) {
				frame--;
			} else if (loop) {
				// Wraps to the opposite end; a looping animation emits animation_finished on every
				// pass.
				frame = backwards ? count - 1 : 0;
				emit_signal(sn->animation_finished);
			} else {
				frame = backwards ? 0 : count - 1;
				// The sprite keeps running on its last frame, so this flag limits the signal to
				// one until reset_frame_timer clears it.
				if (!end_reached) {
					end_reached = true;
					emit_signal(sn->animation_finished);
				}
			}
			update();
			// The index is already updated when handlers run, and at an end animation_finished
			// comes before this signal.
			emit_signal(sn->frame_changed);
			// A handler may have changed the resource or the animation.
			if (frames.is_null() || !frames->has_animation(animation)) {
				return;
			}
		}
		if (remaining > frame_time_left) {
			const float before = remaining;
			remaining -= frame_time_left;
			frame_time_left = 0;
			// At large values a float subtraction can change nothing: 1e8 minus 1 is still 1e8. No
			// progress is possible then, and the rest of the time is dropped.
			if (remaining == before) {
				break;
			}
		} else {
			frame_time_left -= remaining;
			remaining = 0;
		}
	}
}

void AnimatedSprite::draw_frame() {
	if (frames.is_null() || frame < 0 || !frames->has_animation(animation)) {
		return;
	}
	Ref<Texture> texture = frames->get_frame(animation, frame);
	if (texture.is_null()) {
		return;
	}
	Ref<Texture> normal = frames->get_normal_frame(animation, frame);
	const Size2 full = texture->get_size();
	const int sx = int(full.x);
	const int sy = int(full.y);
	Point2 position = offset;
	if (centered) {
		// Integer division keeps the shift in whole pixels: a texture 5 pixels wide moves left by
		// 2, not 2.5.
		position -= Vector2(float(sx / 2), float(sy / 2));
	}
	if (Engine::get_singleton() && Engine::get_singleton()->get_use_gpu_pixel_snap()) {
		position = position.floor();
	}
	Rect2 dst(position, Size2(float(sx), float(sy)));
	if (flip_h) {
		// A flip is passed on as a negative size, with the position left where it is for the
		// unflipped sprite.
		dst.size.x = -dst.size.x;
	}
	if (flip_v) {
		dst.size.y = -dst.size.y;
	}
	texture->draw_rect_region(get_canvas_item(), dst, Rect2(Point2(), full), Color(1, 1, 1, 1), false, normal, true);
}

void AnimatedSprite::_notification(int p_what) {
	switch (p_what) {
		// Arrives only while internal processing is on, which play and _set_playing switch
		// together with the playing flag; a stopped sprite does no work on the idle step.
		case NOTIFICATION_INTERNAL_PROCESS:
			advance(get_process_delta_time());
			break;
		case NOTIFICATION_DRAW:
			draw_frame();
			break;
	}
}

void AnimatedSprite::set_sprite_frames(const Ref<SpriteFrames> &p_frames) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (frames.is_valid()) {
		// Has to happen before the reference is replaced, or the old resource would go on calling
		// this sprite.
		frames->disconnect(sn->changed, this, "_res_changed");
	}
	frames = p_frames;
	if (frames.is_valid()) {
		frames->connect(sn->changed, this, "_res_changed");
		// Clamps the current index to the new resource. The animation name is kept even if the
		// resource lacks it; the sprite then draws nothing until a known name is set.
		set_frame(frame);
	} else {
		frame = 0;
	}
	// set_frame returns early when the index stays the same, so the timer reset and the redraw are
	// requested here regardless.
	reset_frame_timer();
	update();
}

void AnimatedSprite::set_animation(const StringName &p_animation) {
	ERR_FAIL_COND(frames == nullptr);
	if (!frames->has_animation(p_animation)) {
		report_error(FUNCTION_STR, __FILE__, __LINE__,
				"Condition \"frames->get_animation_names().find(p_animation) == -1\" is true.");
		return;
	}
	// Setting the current animation again does not restart it: index and timer stay as they are.
	if (animation == p_animation) {
		return;
	}
	animation = p_animation;
	// Needed besides set_frame(0), which does nothing if the sprite is already on frame 0 and
	// would leave the old animation's remaining time in place.
	reset_frame_timer();
	set_frame(0);
	update();
}

void AnimatedSprite::set_frame(int p_frame) {
	if (frames.is_null()) {
		return;
	}
	if (frames->has_animation(animation)) {
		const int limit = frames->get_frame_count(animation);
		if (p_frame >= limit) {
			// With four frames, 9 becomes 3. An animation without frames gives -1 here, which the
			// next check raises to 0.
			p_frame = limit - 1;
		}
	}
	if (p_frame < 0) {
		p_frame = 0;
	}
	// Setting the current index again neither restarts the frame's time nor emits frame_changed.
	if (p_frame == frame) {
		return;
	}
	frame = p_frame;
	reset_frame_timer();
	update();
	emit_signal(SceneStringNames::get_singleton()->frame_changed);
}

void AnimatedSprite::play(const StringName &p_animation, bool p_backwards) {
	backwards = p_backwards;
	// Without a name, only the direction changes and play resumes from the current frame.
	if (p_animation != StringName()) {
		set_animation(p_animation);
		// set_animation starts a new animation at frame 0, which is the end when playing
		// backwards, so the sprite moves to the last frame. An index other than 0 is left alone,
		// so playback can turn around halfway.
		if (frames.is_valid() && backwards && frame == 0) {
			set_frame(frames->get_frame_count(p_animation) - 1);
		}
	}
	if (playing) {
		return;
	}
	playing = true;
	reset_frame_timer();
	set_process_internal(true);
}

void AnimatedSprite::_set_playing(bool p_playing) {
	if (playing == p_playing) {
		return;
	}
	// The flag is set first because reset_frame_timer does nothing while it is false. The
	// direction stays as the last play call left it.
	playing = p_playing;
	reset_frame_timer();
	set_process_internal(playing);
}

void AnimatedSprite::stop() {
	if (!playing) {
		return;
	}
	// The index is kept, so the sprite goes on showing the frame it stopped at; the next play
	// gives that frame its full time again.
	playing = false;
	set_process_internal(false);
}

void AnimatedSprite::set_speed_scale(float p_speed_scale) {
	// While playing, the seconds already spent on the frame carry over to the new duration. At 5
	// frames per second with 0.15 left, 0.05 is spent; scale 2 makes the duration 0.1 and leaves
	// 0.05. If more was spent than the new duration holds, the time left turns negative and the
	// next advance steps at once.
	const float elapsed = frame_duration() - frame_time_left;
	// Negative, not-a-number and infinite scales all stop the stepping.
	speed_scale = (p_speed_scale > 0 && std::isfinite(p_speed_scale)) ? p_speed_scale : 0.0f;
	reset_frame_timer();
	frame_time_left -= elapsed;
}

void AnimatedSprite::set_centered(bool p_center) {
	centered = p_center;
	update();
	// Centering and offset move the rectangle that get_local_rect returns, so its users must be
	// told. The flips leave that rectangle unchanged and only redraw.
	notify_item_rect_changed();
}

void AnimatedSprite::set_offset(const Vector2 &p_offset) {
	offset = p_offset;
	update();
	notify_item_rect_changed();
}

void AnimatedSprite::set_flip_h(bool p_flip) {
	flip_h = p_flip;
	update();
}

void AnimatedSprite::set_flip_v(bool p_flip) {
	flip_v = p_flip;
	update();
}

void AnimatedSprite::_res_changed() {
	// Connected by name in set_sprite_frames and bound in register_methods, so a rename must cover
	// all three. Clamping redraws only if the index moves, hence the update for a texture that
	// changed in place.
	set_frame(frame);
	update();
}

Rect2 AnimatedSprite::get_local_rect() const {
	if (frames.is_null() || !frames->has_animation(animation) || frame < 0 ||
			frame >= frames->get_frame_count(animation) || animation == StringName()) {
		return Rect2();
	}
	Ref<Texture> texture = frames->get_frame(animation, frame);
	if (texture.is_null()) {
		return Rect2();
	}
	Size2 s = texture->get_size();
	Point2 position = offset;
	if (centered) {
		position -= s * 0.5f;
	}
	if (s == Size2(0, 0)) {
		// A texture without size still gets a rectangle with an area; an empty one is returned
		// only when there is no frame to show.
		s = Size2(1, 1);
	}
	return Rect2(position, s);
}

String AnimatedSprite::get_configuration_warning() const {
	String warning = Node2D::get_configuration_warning();
	if (frames.is_null() && !warning.empty()) {
		warning += "\n\n";
	}
	return warning;
}

void SpriteFrames::validate_sprite_property(const Ref<SpriteFrames> &p_frames, const StringName &p_animation,
		PropertyInfo &p_property) {
	if (p_frames.is_null()) {
		return;
	}
	if (p_property.name == "animation") {
		p_property.hint = PROPERTY_HINT_ENUM;
		const PoolStringArray names = p_frames->get_animation_names();
		String list;
		bool current_found = false;
		for (int i = 0; i < names.size(); i++) {
			if (i > 0) {
				list += ",";
			}
			list += names[i];
			if (StringName(names[i]) == p_animation) {
				current_found = true;
			}
		}
		if (!current_found) {
			// Puts a name the resource lacks at the front of the choices, so the current value
			// stays listed: "x" with animations "a" and "b" gives "x,a,b".
			list = list.empty() ? String(p_animation) : String(p_animation) + "," + list;
		}
		p_property.hint_string = list;
	}
	if (p_property.name == "frame") {
		p_property.hint = PROPERTY_HINT_RANGE;
		if (p_frames->has_animation(p_animation) && p_frames->get_frame_count(p_animation) > 1) {
			// Minimum, maximum and step: four frames give "0,3,1". With fewer than two frames the
			// hint string is left as it was.
			p_property.hint_string = "0," + String::from_int64(p_frames->get_frame_count(p_animation) - 1) + ",1";
		}
		p_property.usage |= USAGE_BIT_25;
	}
}

void AnimatedSprite::validate_property(PropertyInfo &p_property) const {
	Node2D::validate_property(p_property);
	SpriteFrames::validate_sprite_property(frames, animation, p_property);
}

void AnimatedSprite::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_sprite_frames", &AnimatedSprite::set_sprite_frames);
	ClassDB::bind_method("get_sprite_frames", &AnimatedSprite::get_sprite_frames);
	ClassDB::bind_method("set_animation", &AnimatedSprite::set_animation);
	ClassDB::bind_method("get_animation", &AnimatedSprite::get_animation);
	ClassDB::bind_method("_set_playing", &AnimatedSprite::_set_playing);
	ClassDB::bind_method("_is_playing", &AnimatedSprite::_is_playing);
	// An empty name and the forward direction repeat the header's defaults; play takes the empty
	// name as "keep the current animation".
	ClassDB::bind_method("play", &AnimatedSprite::play, StringName(), false);
	ClassDB::bind_method("stop", &AnimatedSprite::stop);
	ClassDB::bind_method("is_playing", &AnimatedSprite::is_playing);
	ClassDB::bind_method("set_centered", &AnimatedSprite::set_centered);
	ClassDB::bind_method("is_centered", &AnimatedSprite::is_centered);
	ClassDB::bind_method("set_offset", &AnimatedSprite::set_offset);
	ClassDB::bind_method("get_offset", &AnimatedSprite::get_offset);
	ClassDB::bind_method("set_flip_h", &AnimatedSprite::set_flip_h);
	ClassDB::bind_method("is_flipped_h", &AnimatedSprite::is_flipped_h);
	ClassDB::bind_method("set_flip_v", &AnimatedSprite::set_flip_v);
	ClassDB::bind_method("is_flipped_v", &AnimatedSprite::is_flipped_v);
	ClassDB::bind_method("set_frame", &AnimatedSprite::set_frame);
	ClassDB::bind_method("get_frame", &AnimatedSprite::get_frame);
	ClassDB::bind_method("set_speed_scale", &AnimatedSprite::set_speed_scale);
	ClassDB::bind_method("get_speed_scale", &AnimatedSprite::get_speed_scale);
	ClassDB::bind_method("_res_changed", &AnimatedSprite::_res_changed);

	ClassDB::add_signal(cls, MethodSignature("frame_changed"));
	ClassDB::add_signal(cls, MethodSignature("animation_finished"));

	// set_animation fails without frames and puts the index back to 0, so code restoring a sprite
	// sets frames, animation and frame in this order.
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "frames", PROPERTY_HINT_RESOURCE_TYPE, "SpriteFrames"),
			"set_sprite_frames", "get_sprite_frames");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "animation"), "set_animation", "get_animation");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "frame"), "set_frame", "get_frame");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "speed_scale"), "set_speed_scale", "get_speed_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "playing"), "_set_playing", "_is_playing");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "centered"), "set_centered", "is_centered");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_h"), "set_flip_h", "is_flipped_h");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_v"), "set_flip_v", "is_flipped_v");
}
