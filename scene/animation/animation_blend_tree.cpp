/*
 * Plays an animation graph: clip nodes are the leaves, other nodes add, blend, rescale, seek or
 * switch between their inputs, and a tree holds the nodes under names. A pass starts at the tree's
 * "output" entry and goes down through blend_input, carrying either a time step or a seek
 * position, while the seconds left to play come back as return values. Play state is kept in
 * parameters that process() reads at its start and writes back as it goes. Wiring is stored as
 * node names in the consumer's slots, and connect_node keeps it free of loops.
 */
#include "scene/animation/animation_blend_tree.h"

#include <cmath>

#include "core/array.h"
#include "core/math/math_funcs.h"

#include "core/class_db.h"
#include "core/translation.h"
#include "scene/animation/animation_player.h"
#include "scene/scene_string_names.h"

// ---- AnimationNodeAnimation ----

void AnimationNodeAnimation::get_parameter_list(List<PropertyInfo> *r_list) const {
	// The position is play state, not configuration: neither stored nor shown.
	r_list->push_back(PropertyInfo(Variant::REAL, time, PROPERTY_HINT_NONE, "", 0));
}

// Moves the stored position by p_time, or to p_time on a seek, fits it to the clip's length and
// returns the seconds left. One-shot and transition nodes compare that result with zero or a fade
// time, so it decides when they end or advance.
float AnimationNodeAnimation::process(float p_time, bool p_seek) {
	AnimationPlayer *ap = state->player;
	ERR_FAIL_COND_V(!ap, 0);

	float t = get_parameter(time);

	// A missing clip marks the node invalid and counts as having no time left. The stored position
	// is not touched.
	if (!ap->has_animation(animation)) {
		AnimationNodeBlendTree *tree = Object::cast_to<AnimationNodeBlendTree>(parent);
		if (tree) {
			const String name = tree->get_node_name(Ref<AnimationNodeAnimation>(this));
			make_invalid(vformat(tool_tr("On BlendTree node '%s', animation not found: '%s'"), name, animation));
		} else {
			make_invalid(vformat(tool_tr("Animation not found: '%s'"), animation));
		}
		return 0;
	}

	Ref<Animation> anim = ap->get_animation(animation);

	// Kept apart from t because a seek jumps to a place without playing what lies between: t
	// becomes p_time and step is 0.
	float step;
	if (p_seek) {
		t = p_time;
		step = 0;
	} else {
		// A backwards step stops at the start instead of wrapping: t 0.1 with p_time -0.3 gives 0.
		const float s = t + p_time;
		t = s < 0 ? 0 : s;
		step = p_time;
	}

	const float length = anim->get_length();
	// Without a loop the position stops at the end: with length 2, a t of 2.3 becomes 2 and 0
	// seconds are left.
	if (!anim->has_loop()) {
		if (length < t) {
			t = length;
		}
	} else if (length != 0) {
		// fmod keeps the sign of t, so a seek before the start needs length added: length 2 and t
		// -0.5 give -0.5, then 1.5. Going forward, t 2.3 becomes 0.3 with 1.7 seconds left. A zero
		// length must not get here, as fmod by zero yields NaN.
		float r = std::fmod(t, length);
		if ((r < 0 && length > 0) || (r > 0 && length < 0)) {
			r += length;
		}
		// Also turns a negative zero into +0.
		t = r + 0.0f;
	}

	blend_animation(animation, t, step, p_seek, 1.0f);
	set_parameter(time, t);
	return length - t;
}

void AnimationNodeAnimation::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_animation", &AnimationNodeAnimation::set_animation);
	ClassDB::bind_method("get_animation", &AnimationNodeAnimation::get_animation);
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "animation"), "set_animation", "get_animation");
}

// ---- AnimationNodeOneShot ----

void AnimationNodeOneShot::set_mix_mode(MixMode p_mix) {
	// A mode from a file or a script outside the list is refused, never stored.
	ERR_FAIL_INDEX(int(p_mix), MIX_MODE_ADD + 1);
	mix = p_mix;
}

// The order of these calls fixes the slot numbers process() uses: 0 for the input that keeps
// running, 1 for the shot laid over it.
AnimationNodeOneShot::AnimationNodeOneShot() {
	add_input("in");
	add_input("shot");
}

// Only active is offered for editing; the others carry usage 0 because process() maintains them
// between passes.
void AnimationNodeOneShot::get_parameter_list(List<PropertyInfo> *r_list) const {
	r_list->push_back(PropertyInfo(Variant::BOOL, active));
	r_list->push_back(PropertyInfo(Variant::BOOL, prev_active, PROPERTY_HINT_NONE, "", 0));
	r_list->push_back(PropertyInfo(Variant::REAL, time, PROPERTY_HINT_NONE, "", 0));
	r_list->push_back(PropertyInfo(Variant::REAL, remaining, PROPERTY_HINT_NONE, "", 0));
	r_list->push_back(PropertyInfo(Variant::REAL, time_to_restart, PROPERTY_HINT_NONE, "", 0));
}

// time_to_restart starts at -1 because 0 or more means a restart is counting down. A default of 0
// would fire the shot by itself on the first step forward.
Variant AnimationNodeOneShot::get_parameter_default_value(const StringName &p_parameter) const {
	if (p_parameter == active || p_parameter == prev_active) {
		return false;
	}
	if (p_parameter == time_to_restart) {
		return -1;
	}
	return 0.0;
}

// active is the request and prev_active records that the shot was already running, so the two
// together tell idle, starting and running apart. An idle pass runs input 0 alone; otherwise both
// inputs run and the fades set the shot's weight.
float AnimationNodeOneShot::process(float p_time, bool p_seek) {
	bool is_active = get_parameter(active);
	const bool was_active = get_parameter(prev_active);
	float t = get_parameter(time);
	float left = get_parameter(remaining);
	float restart_in = get_parameter(time_to_restart);

	if (!is_active) {
		// Clearing prev_active when a shot is switched off early makes the next activation count
		// as a start again.
		if (was_active) {
			set_parameter(prev_active, false);
		}
		// Counts down on steps only, because a seek is not elapsed time. With 0.05 left and a step
		// of 0.1 the value becomes -0.05, the shot turns active and this same pass goes on into
		// the start below. Storing the negative value also ends the countdown.
		if (restart_in >= 0 && !p_seek) {
			restart_in -= p_time;
			if (restart_in < 0) {
				is_active = true;
				set_parameter(active, true);
			}
			set_parameter(time_to_restart, restart_in);
		}
		if (!is_active) {
			return blend_input(0, p_time, p_seek, 1.0f, FILTER_IGNORE, !sync);
		}
	}

	// The shot needs its own seek flag: on the starting pass it is sent to 0 while input 0 goes on
	// with the ordinary step.
	bool shot_seek = p_seek;
	if (p_seek) {
		t = p_time;
	}
	const bool first = !was_active;
	// A start wins over a seek: even if p_seek has just set t, the shot begins at 0.
	if (first) {
		t = 0;
		shot_seek = true;
		set_parameter(prev_active, true);
	}

	float w;
	// Fade-in is tested first, so it wins where the fades overlap in a short clip. With fade_in
	// 0.5 and t 0.2 the weight is 0.4; with fade_out 0.5 and 0.1 left it is 0.2. left comes from
	// the previous pass, so a starting pass ignores it: it may belong to an earlier run.
	if (t < fade_in) {
		w = fade_in > 0 ? t / fade_in : 0.0f;
	} else if (!first && left < fade_out) {
		w = fade_out != 0 ? left / fade_out : 1.0f;
	} else {
		w = 1.0f;
	}

	float main;
	// Adding keeps input 0 at full weight under the shot. Blending lowers it by the shot's weight,
	// so 0.4 for the shot leaves 0.6 for input 0.
	if (mix == MIX_MODE_ADD) {
		main = blend_input(0, p_time, p_seek, 1.0f, FILTER_IGNORE, !sync);
	} else {
		main = blend_input(0, p_time, p_seek, 1.0f - w, FILTER_BLEND, !sync);
	}
	const float shot = blend_input(1, shot_seek ? t : p_time, shot_seek, w, FILTER_PASS, false);

	// Needed when the start is also a seek, since the block below is then skipped and the value of
	// an earlier run would be stored again.
	if (first) {
		left = shot;
	}
	// The end is judged on steps only. Both flags are cleared together, so the next pass is idle
	// and a later activation is a fresh start.
	if (!p_seek) {
		t += p_time;
		left = shot;
		if (left <= 0) {
			set_parameter(active, false);
			set_parameter(prev_active, false);
			if (autorestart) {
				// 2^-32 maps the generator's 32 bits into [0, 1].
				const float r = float(Math::rand()) * 2.3283064e-10f;
				// With a delay of 1, a random delay of 2 and r at 0.5, the countdown starts at 2
				// seconds.
				set_parameter(time_to_restart, autorestart_delay + r * autorestart_random_delay);
			}
		}
	}
	set_parameter(time, t);
	set_parameter(remaining, left);
	// The longer of the two, so a parent does not take the node as finished while either input
	// still has time to run.
	return main > left ? main : left;
}

void AnimationNodeOneShot::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_fadein_time", &AnimationNodeOneShot::set_fadein_time);
	ClassDB::bind_method("get_fadein_time", &AnimationNodeOneShot::get_fadein_time);
	ClassDB::bind_method("set_fadeout_time", &AnimationNodeOneShot::set_fadeout_time);
	ClassDB::bind_method("get_fadeout_time", &AnimationNodeOneShot::get_fadeout_time);
	ClassDB::bind_method("set_autorestart", &AnimationNodeOneShot::set_autorestart);
	ClassDB::bind_method("has_autorestart", &AnimationNodeOneShot::has_autorestart);
	ClassDB::bind_method("set_autorestart_delay", &AnimationNodeOneShot::set_autorestart_delay);
	ClassDB::bind_method("get_autorestart_delay", &AnimationNodeOneShot::get_autorestart_delay);
	ClassDB::bind_method("set_autorestart_random_delay", &AnimationNodeOneShot::set_autorestart_random_delay);
	ClassDB::bind_method("get_autorestart_random_delay", &AnimationNodeOneShot::get_autorestart_random_delay);
	ClassDB::bind_method("set_mix_mode", &AnimationNodeOneShot::set_mix_mode);
	ClassDB::bind_method("get_mix_mode", &AnimationNodeOneShot::get_mix_mode);
	ClassDB::bind_method("set_use_sync", &AnimationNodeOneShot::set_use_sync);
	ClassDB::bind_method("is_using_sync", &AnimationNodeOneShot::is_using_sync);

	const char *seconds = "0,60,0.01,or_greater";
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "fadein_time", PROPERTY_HINT_RANGE, seconds),
			"set_fadein_time", "get_fadein_time");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "fadeout_time", PROPERTY_HINT_RANGE, seconds),
			"set_fadeout_time", "get_fadeout_time");
	ClassDB::add_property_group(cls, "Auto Restart", "autorestart_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "autorestart"), "set_autorestart", "has_autorestart");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "autorestart_delay", PROPERTY_HINT_RANGE, seconds),
			"set_autorestart_delay", "get_autorestart_delay");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "autorestart_random_delay", PROPERTY_HINT_RANGE, seconds),
			"set_autorestart_random_delay", "get_autorestart_random_delay");
	ClassDB::add_property_group(cls, "", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "sync"), "set_use_sync", "is_using_sync");
	// A property of its own, so that the mode is saved with the resource.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "mix_mode", PROPERTY_HINT_ENUM, "Blend,Add"), "set_mix_mode",
			"get_mix_mode");

	// The hint "Blend,Add" above has to follow the order of these values, since an enum hint
	// stands for positions in its list.
	ClassDB::bind_integer_constant(cls, "MixMode", "MIX_MODE_BLEND", MIX_MODE_BLEND);
	ClassDB::bind_integer_constant(cls, "MixMode", "MIX_MODE_ADD", MIX_MODE_ADD);
}

// ---- The mixing nodes ----

void AnimationNodeMixing::get_parameter_list(List<PropertyInfo> *r_list) const {
	// The parameter's name and range come from the derived class's constructor, so one
	// implementation serves the adding and the blending nodes.
	r_list->push_back(PropertyInfo(Variant::REAL, amount, PROPERTY_HINT_RANGE, amount_hint));
}

// Zero is neutral for the four nodes below: "in" gets full weight and the other inputs get none.
Variant AnimationNodeMixing::get_parameter_default_value(const StringName &p_parameter) const {
	(void)p_parameter;
	return 0;
}

// Defined in this source file, so a mixing node in another one could not link to it. T must derive
// from AnimationNodeMixing, or the casts do not compile.
template <class T>
void AnimationNodeMixing::register_mixing_methods() {
	// Taken as members of T, so that each class binds them under its own name.
	ClassDB::bind_method("set_use_sync", static_cast<void (T::*)(bool)>(&AnimationNodeMixing::set_use_sync));
	ClassDB::bind_method("is_using_sync", static_cast<bool (T::*)() const>(&AnimationNodeMixing::is_using_sync));
	ClassDB::add_property(T::get_class_static(), PropertyInfo(Variant::BOOL, "sync"), "set_use_sync", "is_using_sync");
}

AnimationNodeAdd2::AnimationNodeAdd2() : AnimationNodeMixing("add_amount", "0,1,0.01") {
	add_input("in");
	add_input("add");
}

void AnimationNodeAdd2::register_methods() {
	register_mixing_methods<AnimationNodeAdd2>();
}

// The base input keeps full weight whatever the amount, and it alone decides the time left. The
// added input's result is dropped, so a longer overlay does not prolong the node.
float AnimationNodeAdd2::process(float p_time, bool p_seek) {
	const float a = read_amount();
	const float rem = blend_input(0, p_time, p_seek, 1.0f, FILTER_IGNORE, !sync);
	blend_input(1, p_time, p_seek, a, FILTER_PASS, !sync);
	return rem;
}

AnimationNodeAdd3::AnimationNodeAdd3() : AnimationNodeMixing("add_amount", "-1,1,0.01") {
	add_input("-add");
	add_input("in");
	add_input("+add");
}

void AnimationNodeAdd3::register_methods() {
	register_mixing_methods<AnimationNodeAdd3>();
}

// The sign picks the side: -0.3 gives "-add" a weight of 0.3 and "+add" 0, and 0.3 does the
// reverse. The time left is that of "in" alone.
float AnimationNodeAdd3::process(float p_time, bool p_seek) {
	const float a = read_amount();
	blend_input(0, p_time, p_seek, a > 0 ? 0.0f : -a, FILTER_PASS, !sync);
	const float rem = blend_input(1, p_time, p_seek, 1.0f, FILTER_IGNORE, !sync);
	blend_input(2, p_time, p_seek, a < 0 ? 0.0f : a, FILTER_PASS, !sync);
	return rem;
}

AnimationNodeBlend2::AnimationNodeBlend2() : AnimationNodeMixing("blend_amount", "0,1,0.01") {
	add_input("in");
	add_input("blend");
}

void AnimationNodeBlend2::register_methods() {
	register_mixing_methods<AnimationNodeBlend2>();
}

// The weights sum to 1: an amount of 0.25 gives "in" 0.75 and "blend" 0.25. The time left comes
// from the heavier input, and an even split goes to "in".
float AnimationNodeBlend2::process(float p_time, bool p_seek) {
	const float a = read_amount();
	const float rem0 = blend_input(0, p_time, p_seek, 1.0f - a, FILTER_BLEND, !sync);
	const float rem1 = blend_input(1, p_time, p_seek, a, FILTER_PASS, !sync);
	return a > 0.5f ? rem1 : rem0;
}

AnimationNodeBlend3::AnimationNodeBlend3() : AnimationNodeMixing("blend_amount", "-1,1,0.01") {
	add_input("-blend");
	add_input("in");
	add_input("+blend");
}

void AnimationNodeBlend3::register_methods() {
	register_mixing_methods<AnimationNodeBlend3>();
}

// For amounts from -1 to 1 the weights sum to 1: -0.3 gives 0.3, 0.7 and 0. All three calls come
// before the first return, so an input runs even when its time left is not the one reported.
float AnimationNodeBlend3::process(float p_time, bool p_seek) {
	const float a = read_amount();
	const float rem0 = blend_input(0, p_time, p_seek, a > 0 ? 0.0f : -a, FILTER_IGNORE, !sync);
	const float rem1 = blend_input(1, p_time, p_seek, a < 0 ? 1.0f + a : 1.0f - a, FILTER_IGNORE, !sync);
	const float rem2 = blend_input(2, p_time, p_seek, a < 0 ? 0.0f : a, FILTER_IGNORE, !sync);
	// A side input takes over the reported time only past the halfway mark; at exactly 0.5 or -0.5
	// the middle input still decides.
	if (a > 0.5f) {
		return rem2;
	}
	if (a < -0.5f) {
		return rem0;
	}
	return rem1;
}

// ---- The time nodes ----

AnimationNodeTimeScale::AnimationNodeTimeScale() {
	add_input("in");
}

void AnimationNodeTimeScale::get_parameter_list(List<PropertyInfo> *r_list) const {
	r_list->push_back(PropertyInfo(Variant::REAL, "scale", PROPERTY_HINT_RANGE, "0,32,0.01,or_greater"));
}

Variant AnimationNodeTimeScale::get_parameter_default_value(const StringName &p_parameter) const {
	(void)p_parameter;
	return 1.0;
}

float AnimationNodeTimeScale::process(float p_time, bool p_seek) {
	const float factor = get_parameter(SceneStringNames::get_singleton()->scale);
	// A seek names a position, not elapsed time, so it goes through unscaled. A step is
	// multiplied: 0.1 at scale 2 moves the input by 0.2.
	if (p_seek) {
		return blend_input(0, p_time, true, 1.0f, FILTER_IGNORE, false);
	}
	return blend_input(0, p_time * factor, false, 1.0f, FILTER_IGNORE, false);
}

AnimationNodeTimeSeek::AnimationNodeTimeSeek() {
	add_input("in");
}

void AnimationNodeTimeSeek::get_parameter_list(List<PropertyInfo> *r_list) const {
	r_list->push_back(PropertyInfo(Variant::REAL, seek_pos, PROPERTY_HINT_RANGE, "-1,3600,0.01,or_greater"));
}

Variant AnimationNodeTimeSeek::get_parameter_default_value(const StringName &p_parameter) const {
	(void)p_parameter;
	// No seek pending: a new node leaves its input where it is.
	return -1.0;
}

// seek_pos is a one-time request: 0 or more is sent down as a seek and then reset to -1, so that
// later passes step normally. The seek replaces that pass's step. A seek from the parent goes
// first and leaves the request pending.
float AnimationNodeTimeSeek::process(float p_time, bool p_seek) {
	const float position = get_parameter(seek_pos);
	if (p_seek) {
		return blend_input(0, p_time, true, 1.0f, FILTER_IGNORE, false);
	}
	if (position >= 0) {
		const float rem = blend_input(0, position, true, 1.0f, FILTER_IGNORE, false);
		set_parameter(seek_pos, -1.0);
		return rem;
	}
	return blend_input(0, p_time, false, 1.0f, FILTER_IGNORE, false);
}

// ---- AnimationNodeTransition ----

namespace {

// The flags the input count and the per-input settings carry beside their usage.
constexpr uint32_t INPUT_COUNT_FLAG = 65536;

} // namespace

// Fills the whole table, not just the enabled part, because set_enabled_inputs takes names from it
// as it grows.
AnimationNodeTransition::AnimationNodeTransition() {
	for (int i = 0; i < MAX_INPUTS; i++) {
		inputs[i].name = "state " + String::from_int64(i);
	}
}

void AnimationNodeTransition::validate_property(PropertyInfo &p_property) const {
	const String name = p_property.name;
	if (name.begins_with("input_")) {
		// "input_3/name" is cut to "input_3" and then to "3". With three inputs enabled, 0 to 2
		// stay and 3 loses its usage. "input_count" yields "count", which is let through because
		// it belongs to no single input.
		const String index = name.field_at_char('/', 0).field_at_char('_', 1);
		if (index != "count" && index.to_int() >= enabled_inputs) {
			p_property.usage = 0;
		}
	}
	AnimationNode::validate_property(p_property);
}

// Joins the captions into an enum hint, in index order, so that a caption's position in the list
// is the value of current.
void AnimationNodeTransition::get_parameter_list(List<PropertyInfo> *r_list) const {
	String captions;
	for (int i = 0; i < enabled_inputs; i++) {
		if (i > 0) {
			captions += ",";
		}
		captions += inputs[i].name;
	}
	r_list->push_back(PropertyInfo(Variant::INT, current, PROPERTY_HINT_ENUM, captions));
	r_list->push_back(PropertyInfo(Variant::INT, prev_current, PROPERTY_HINT_NONE, "", 0));
	r_list->push_back(PropertyInfo(Variant::INT, prev, PROPERTY_HINT_NONE, "", 0));
	r_list->push_back(PropertyInfo(Variant::REAL, time, PROPERTY_HINT_NONE, "", 0));
	r_list->push_back(PropertyInfo(Variant::REAL, prev_xfading, PROPERTY_HINT_NONE, "", 0));
}

// prev_current starts at -1, so the first pass sees a switch. prev then takes that -1, which means
// there is nothing to fade from, and the first input plays at full weight.
Variant AnimationNodeTransition::get_parameter_default_value(const StringName &p_parameter) const {
	if (p_parameter == time || p_parameter == prev_xfading) {
		return 0.0;
	}
	if (p_parameter == prev || p_parameter == prev_current) {
		return -1;
	}
	return 0;
}

// Adds and removes inputs at the end, so the ones that stay keep their indices. Zero is accepted
// and removes them all.
void AnimationNodeTransition::set_enabled_inputs(int p_inputs) {
	ERR_FAIL_INDEX(p_inputs, MAX_INPUTS);
	enabled_inputs = p_inputs;
	while (get_input_count() < p_inputs) {
		const int before = get_input_count();
		add_input(inputs[before].name);
		// An unchanged count is the sign that add_input refused; without this exit the loop would
		// not end.
		if (get_input_count() == before) {
			// A caption that cannot name an input (add_input said why): the inputs end here.
			enabled_inputs = before;
			break;
		}
	}
	while (get_input_count() > p_inputs) {
		remove_input(get_input_count() - 1);
	}
}

void AnimationNodeTransition::set_input_as_auto_advance(int p_input, bool p_enable) {
	ERR_FAIL_INDEX(p_input, MAX_INPUTS);
	inputs[p_input].auto_advance = p_enable;
}

bool AnimationNodeTransition::is_input_set_as_auto_advance(int p_input) const {
	ERR_FAIL_INDEX_V(p_input, MAX_INPUTS, false);
	return inputs[p_input].auto_advance;
}

// The caption is also kept in the table, so an input that is removed and later enabled again gets
// the same name back.
void AnimationNodeTransition::set_input_caption(int p_input, const String &p_name) {
	ERR_FAIL_INDEX(p_input, MAX_INPUTS);
	inputs[p_input].name = p_name;
	set_input_name(p_input, p_name);
}

String AnimationNodeTransition::get_input_caption(int p_input) const {
	ERR_FAIL_INDEX_V(p_input, MAX_INPUTS, String());
	return inputs[p_input].name;
}

// Notices a switch by comparing current with prev_current, then plays the chosen input alone or
// fades to it from the one in prev. Since only stored values are compared, a change of current by
// a script and one by auto-advance take the same path.
float AnimationNodeTransition::process(float p_time, bool p_seek) {
	int cur = get_parameter(current);
	int from = get_parameter(prev);
	const int seen = get_parameter(prev_current);
	float t = get_parameter(time);
	float fading = get_parameter(prev_xfading);

	bool switched = false;
	// The old input moves to prev and the fade gets its full length. A switch during a fade starts
	// from the input that was being faded in; the one before it drops out at once.
	if (cur != seen) {
		set_parameter(prev_current, cur);
		set_parameter(prev, seen);
		from = seen;
		fading = xfade;
		t = 0;
		switched = true;
	}

	// A negative from is let through, as it means no fade is running. The modulo below relies on
	// this check: past it, enabled_inputs is at least 1.
	if (cur < 0 || cur >= enabled_inputs || from >= enabled_inputs) {
		return 0;
	}

	float rem;
	if (from < 0) {
		rem = blend_input(cur, p_time, p_seek, 1.0f, FILTER_IGNORE, false);
		t = p_seek ? p_time : t + p_time;
		// Advancing while xfade seconds remain lets the old input play on during the fade: with
		// xfade 0.5, a pass that reports 0.4 left selects the next input. The last input wraps to
		// 0, and the choice takes effect on the next pass.
		if (inputs[cur].auto_advance && rem <= xfade) {
			set_parameter(current, (cur + 1) % enabled_inputs);
		}
	} else {
		// The outgoing input's weight, falling from 1 to 0: with xfade 2 and 1.5 still to fade,
		// the old input has 0.75 and the new one 0.25.
		const float w = xfade != 0 ? fading / xfade : 1.0f;
		// On the pass of the switch the new input is sent to 0, so it starts from its beginning;
		// later passes step it.
		if (switched && !p_seek) {
			rem = blend_input(cur, 0, true, 1.0f - w, FILTER_IGNORE, false);
		} else {
			rem = blend_input(cur, p_time, p_seek, 1.0f - w, FILTER_IGNORE, false);
		}
		// A seek moves only the new input. The old one gets a step of 0 and keeps its weight, and
		// the fade does not progress.
		if (p_seek) {
			blend_input(from, 0, false, w, FILTER_IGNORE, false);
			t = p_time;
		} else {
			blend_input(from, p_time, false, w, FILTER_IGNORE, false);
			t += p_time;
			fading -= p_time;
			// Ends the fade: from the next pass on, the current input plays alone and auto-advance
			// is considered again.
			if (fading < 0) {
				set_parameter(prev, -1);
			}
		}
	}

	set_parameter(time, t);
	set_parameter(prev_xfading, fading);
	return rem;
}

void AnimationNodeTransition::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_enabled_inputs", &AnimationNodeTransition::set_enabled_inputs);
	ClassDB::bind_method("get_enabled_inputs", &AnimationNodeTransition::get_enabled_inputs);
	ClassDB::bind_method("set_input_as_auto_advance", &AnimationNodeTransition::set_input_as_auto_advance);
	ClassDB::bind_method("is_input_set_as_auto_advance", &AnimationNodeTransition::is_input_set_as_auto_advance);
	ClassDB::bind_method("set_input_caption", &AnimationNodeTransition::set_input_caption);
	ClassDB::bind_method("get_input_caption", &AnimationNodeTransition::get_input_caption);
	ClassDB::bind_method("set_cross_fade_time", &AnimationNodeTransition::set_cross_fade_time);
	ClassDB::bind_method("get_cross_fade_time", &AnimationNodeTransition::get_cross_fade_time);

	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "input_count", PROPERTY_HINT_RANGE, "0,64,1",
					PROPERTY_USAGE_DEFAULT | INPUT_COUNT_FLAG),
			"set_enabled_inputs", "get_enabled_inputs");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "xfade_time", PROPERTY_HINT_RANGE, "0,120,0.01"),
			"set_cross_fade_time", "get_cross_fade_time");
	// Registration is per class, so the properties cover the whole table and validate_property
	// withdraws those past an object's enabled inputs. The trailing i is the index given to the
	// shared setter and getter.
	for (int i = 0; i < MAX_INPUTS; i++) {
		const String prefix = "input_" + String::from_int64(i);
		ClassDB::add_property(cls,
				PropertyInfo(Variant::STRING, prefix + "/name", PROPERTY_HINT_NONE, "",
						PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_INTERNAL),
				"set_input_caption", "get_input_caption", i);
		ClassDB::add_property(cls,
				PropertyInfo(Variant::BOOL, prefix + "/auto_advance", PROPERTY_HINT_NONE, "",
						PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_INTERNAL),
				"set_input_as_auto_advance", "is_input_set_as_auto_advance", i);
	}
}

// ---- AnimationNodeOutput ----

AnimationNodeOutput::AnimationNodeOutput() {
	add_input("output");
}

float AnimationNodeOutput::process(float p_time, bool p_seek) {
	return blend_input(0, p_time, p_seek, 1.0f, FILTER_IGNORE, true);
}

// ---- AnimationNodeBlendTree ----

// The texts of the graph's refusals name the condition that failed.
#define BLEND_TREE_FAIL_IF(m_cond, m_text)                                                \
	do {                                                                                  \
		if (unlikely(m_cond)) {                                                           \
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" m_text "\" is true."); \
			return;                                                                       \
		}                                                                                 \
	} while (0)

// Adjacent string literals are joined by the compiler, so the argument must itself be a literal:
// "p_name" yields the full text of the comparison.
#define IS_OUTPUT_TEXT(m_name) m_name " == SceneStringNames::get_singleton()->output"

// The output entry exists from construction on, and adding, removing or renaming under its name is
// refused, so process() can count on finding it. Its one slot matches the single input of
// AnimationNodeOutput.
AnimationNodeBlendTree::AnimationNodeBlendTree() {
	Ref<AnimationNodeOutput> output;
	output.create_new();
	Entry entry;
	entry.node = output;
	entry.position = Vector2(300, 150);
	entry.connections.resize(1);
	nodes[SceneStringNames::get_singleton()->output] = entry;
}

AnimationNodeBlendTree::~AnimationNodeBlendTree() {
	nodes.clear();
}

// tree_changed is connected without a name, so it survives a rename and p_tree_changed is false
// there. changed is bound to the child's name and must be connected anew after a rename, or
// _node_changed would look up a name that is gone.
void AnimationNodeBlendTree::_connect_child(const StringName &p_name, const Ref<AnimationNode> &p_node,
		bool p_tree_changed) {
	if (p_tree_changed) {
		p_node->connect("tree_changed", this, "_tree_changed", Vector<Variant>(), CONNECT_REFERENCE_COUNTED);
	}
	Vector<Variant> binds;
	binds.push_back(p_name);
	p_node->connect(SceneStringNames::get_singleton()->changed, this, "_node_changed", binds, CONNECT_REFERENCE_COUNTED);
}

void AnimationNodeBlendTree::add_node(const StringName &p_name, const Ref<AnimationNode> &p_node,
		const Vector2 &p_position) {
	ERR_FAIL_COND(nodes.has(p_name));
	ERR_FAIL_COND(p_node.is_null());
	BLEND_TREE_FAIL_IF(p_name == SceneStringNames::get_singleton()->output, IS_OUTPUT_TEXT("p_name"));
	// Stored paths such as "nodes/walk/node" are split at the slashes, so a slash inside a name
	// would be read as a separator.
	ERR_FAIL_COND(String(p_name).find("/") != -1);

	Entry entry;
	entry.node = p_node;
	entry.position = p_position;
	// One empty slot per input the node has now; _node_changed adjusts the number later.
	entry.connections.resize(p_node->get_input_count());
	nodes[p_name] = entry;

	emit_changed();
	emit_signal("tree_changed");
	_connect_child(p_name, p_node, true);
}

Ref<AnimationNode> AnimationNodeBlendTree::get_node(const StringName &p_name) const {
	ERR_FAIL_COND_V(!nodes.has(p_name), Ref<AnimationNode>());
	return nodes[p_name].node;
}

// The signals are cut first, then the entry goes, then the slots naming the node are emptied. A
// slot left as it was would name a node the table no longer has.
void AnimationNodeBlendTree::remove_node(const StringName &p_name) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	ERR_FAIL_COND(!nodes.has(p_name));
	BLEND_TREE_FAIL_IF(p_name == sn->output, IS_OUTPUT_TEXT("p_name"));

	{
		// Held until the entry is gone: the node may have no other owner.
		Ref<AnimationNode> node = nodes[p_name].node;
		node->disconnect("tree_changed", this, "_tree_changed");
		node->disconnect(sn->changed, this, "_node_changed");
		nodes.erase(p_name);
	}
	for (Map<StringName, Entry>::Element *e = nodes.front(); e; e = e->next()) {
		Vector<StringName> &slots = e->get().connections;
		for (int i = 0; i < slots.size(); i++) {
			if (slots[i] == p_name) {
				slots.set(i, StringName());
			}
		}
	}
	emit_changed();
	emit_signal("tree_changed");
}

// A rename touches the table key, the consumers' slots that hold the old name, and the name bound
// to the changed signal. The node's own slots move over as they are.
void AnimationNodeBlendTree::rename_node(const StringName &p_name, const StringName &p_new_name) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	ERR_FAIL_COND(!nodes.has(p_name));
	ERR_FAIL_COND(nodes.has(p_new_name));
	BLEND_TREE_FAIL_IF(p_name == sn->output, IS_OUTPUT_TEXT("p_name"));
	BLEND_TREE_FAIL_IF(p_new_name == sn->output, IS_OUTPUT_TEXT("p_new_name"));
	// The name becomes part of the parameter paths, as in add_node.
	ERR_FAIL_COND(String(p_new_name).find("/") != -1);

	const Ref<AnimationNode> node = nodes[p_name].node;
	node->disconnect(sn->changed, this, "_node_changed");
	nodes[p_new_name] = nodes[p_name];
	nodes.erase(p_name);
	for (Map<StringName, Entry>::Element *e = nodes.front(); e; e = e->next()) {
		Vector<StringName> &slots = e->get().connections;
		for (int i = 0; i < slots.size(); i++) {
			if (slots[i] == p_name) {
				slots.set(i, p_new_name);
			}
		}
	}
	_connect_child(p_new_name, node, false);
	emit_signal("tree_changed");
}

// A reverse view of the wiring: slots tell who feeds a node, this tells whom a node feeds, so that
// question takes one lookup instead of a search through the slots. It is a snapshot, so a slot
// changed while it is in use has to be reported through set_slot.
struct AnimationNodeBlendTree::FeedIndex {
	HashMap<StringName, StringName> consumer; // node -> the node whose slot it fills
	int empty_slots = 0;

	explicit FeedIndex(const Map<StringName, Entry> &p_nodes) {
		for (const Map<StringName, Entry>::Element *e = p_nodes.front(); e; e = e->next()) {
			const Vector<StringName> &slots = e->get().connections;
			for (int i = 0; i < slots.size(); i++) {
				if (slots[i] == StringName()) {
					empty_slots++;
				} else {
					consumer[slots[i]] = e->key();
				}
			}
		}
	}
	// Whether some slot holds p_name; an empty slot holds the empty name.
	bool feeds(const StringName &p_name) const {
		return p_name == StringName() ? empty_slots > 0 : consumer.has(p_name);
	}
	// The old occupant is dropped before the new one is recorded, since a node pushed out of its
	// slot no longer feeds anything.
	void set_slot(const StringName &p_owner, const StringName &p_old, const StringName &p_new) {
		if (p_old == StringName()) {
			empty_slots--;
		} else {
			consumer.erase(p_old);
		}
		if (p_new == StringName()) {
			empty_slots++;
		} else {
			consumer[p_new] = p_owner;
		}
	}
};

// feed_index must be set before the call; connect_node sees to that.
bool AnimationNodeBlendTree::_is_fed_by(const StringName &p_from, const StringName &p_to) const {
	// Each node feeds one slot only, so what p_to feeds is one chain: p_to feeds p_from
	// when that chain passes through p_from. A chain as long as a pass may go is refused
	// too: it could never run, and the walk stays bounded however many nodes were loaded.
	const FeedIndex &index = *feed_index;
	// Say "a" fills a slot of "b", and "b" one of "c". Connecting "c" into "a" starts the walk at
	// "a", goes to "b", finds "c" next and is refused.
	StringName at = p_to;
	for (int depth = 0; depth < AnimationNode::MAX_GRAPH_DEPTH; depth++) {
		const StringName *next = index.consumer.getptr(at);
		if (!next) {
			return false;
		}
		if (*next == p_from) {
			return true;
		}
		at = *next;
	}
	return true;
}

// Puts p_output_node into a slot of p_input_node, replacing what the slot held. The checks all
// come before the slot is written, so a refused call leaves the wiring as it was.
void AnimationNodeBlendTree::connect_node(const StringName &p_input_node, int p_input_index,
		const StringName &p_output_node) {
	ERR_FAIL_COND(!nodes.has(p_output_node));
	ERR_FAIL_COND(!nodes.has(p_input_node));
	BLEND_TREE_FAIL_IF(p_output_node == SceneStringNames::get_singleton()->output, IS_OUTPUT_TEXT("p_output_node"));
	ERR_FAIL_COND(p_input_node == p_output_node);
	ERR_FAIL_INDEX(p_input_index, nodes[p_input_node].connections.size());

	// While node_connections is loading, feed_index already points to an index for the whole list,
	// which is reused, and own stays empty. For a single call, own is built from the present
	// table.
	FeedIndex *loading = feed_index;
	FeedIndex own(loading ? Map<StringName, Entry>() : nodes);
	feed_index = loading ? loading : &own;
	// Puts the previous pointer back on every way out, including the early returns below.
	// Otherwise feed_index would still point to own after its destruction.
	struct Restore {
		FeedIndex *&index;
		FeedIndex *saved;
		~Restore() { index = saved; }
	} restore{ feed_index, loading };

	// A node feeds one slot only. "output" feeds none (refused above), so its name stands
	// for "no slot holds it".
	const StringName &output = feed_index->feeds(p_output_node) ? p_output_node : SceneStringNames::get_singleton()->output;
	ERR_FAIL_COND(output == p_output_node);
	// A node fed, however indirectly, by the one it would feed closes a loop that no pass
	// could finish.
	ERR_FAIL_COND(_is_fed_by(p_output_node, p_input_node));

	Vector<StringName> &slots = nodes[p_input_node].connections;
	feed_index->set_slot(p_input_node, slots[p_input_index], p_output_node);
	slots.set(p_input_index, p_output_node);
	emit_changed();
}

void AnimationNodeBlendTree::disconnect_node(const StringName &p_node, int p_input_index) {
	ERR_FAIL_COND(!nodes.has(p_node));
	ERR_FAIL_INDEX(p_input_index, nodes[p_node].connections.size());
	nodes[p_node].connections.set(p_input_index, StringName());
}

void AnimationNodeBlendTree::set_node_position(const StringName &p_node, const Vector2 &p_position) {
	ERR_FAIL_COND(!nodes.has(p_node));
	nodes[p_node].position = p_position;
}

Vector2 AnimationNodeBlendTree::get_node_position(const StringName &p_node) const {
	ERR_FAIL_COND_V(!nodes.has(p_node), Vector2());
	return nodes[p_node].position;
}

// Compares references, not contents, and returns the first name found. A node outside this tree
// raises an error and gives the empty name.
StringName AnimationNodeBlendTree::get_node_name(const Ref<AnimationNode> &p_node) const {
	for (const Map<StringName, Entry>::Element *e = nodes.front(); e; e = e->next()) {
		if (e->get().node == p_node) {
			return e->key();
		}
	}
	ERR_FAIL_V(StringName());
}

Vector<StringName> AnimationNodeBlendTree::get_node_connection_array(const StringName &p_name) const {
	ERR_FAIL_COND_V(!nodes.has(p_name), Vector<StringName>());
	return nodes[p_name].connections;
}

// The flag stops recursion: a tree_changed that comes back to this tree while it is relaying one
// is dropped.
void AnimationNodeBlendTree::_tree_changed() {
	if (relaying) {
		return;
	}
	relaying = true;
	relay_tree_changed();
	relaying = false;
}

// Shrinking drops the connections at the end and growing adds empty slots; the others keep their
// index.
void AnimationNodeBlendTree::_node_changed(const StringName &p_node) {
	ERR_FAIL_COND(!nodes.has(p_node));
	Entry &entry = nodes[p_node];
	entry.connections.resize(entry.node->get_input_count());
}

void AnimationNodeBlendTree::get_child_nodes(List<NamedChild> *r_child_nodes) {
	Vector<StringName> names;
	for (const Map<StringName, Entry>::Element *e = nodes.front(); e; e = e->next()) {
		names.push_back(e->key());
	}
	// Sorting by text makes the order independent of how the map orders its keys.
	names.sort_custom<StringName::AlphabeticalLess>();
	for (int i = 0; i < names.size(); i++) {
		NamedChild child;
		child.name = names[i];
		child.node = nodes[names[i]].node;
		r_child_nodes->push_back(child);
	}
}

float AnimationNodeBlendTree::process(float p_time, bool p_seek) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	const Entry &entry = nodes[sn->output];
	return _blend_node(sn->output, entry.connections, this, entry.node, p_time, p_seek, 1.0f, FILTER_IGNORE, true);
}

// ---- Stored form ----

bool AnimationNodeBlendTree::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (name.begins_with("nodes/")) {
		const String node_name = name.field_at_char('/', 1);
		const String what = name.field_at_char('/', 2);
		if (what == "node") {
			Ref<AnimationNode> node = Ref<AnimationNode>(Object::cast_to<AnimationNode>(p_value.operator Object *()));
			// A value that is not an AnimationNode adds nothing but still counts as handled, so
			// the property is not passed on as unknown.
			if (node.is_valid()) {
				add_node(node_name, node);
			}
			return true;
		}
		if (what == "position") {
			// The position applies only to a node already in the table, so the node has to be set
			// first; _get_property_list lists them in that order.
			Map<StringName, Entry>::Element *e = nodes.find(node_name);
			if (e) {
				e->get().position = p_value;
			}
			return true;
		}
		return false;
	}
	if (name == "node_connections") {
		const Array conns = p_value;
		// The list holds triples in connect_node's argument order: consumer, slot index, producer.
		// A length that is no multiple of 3 rejects the list as a whole, while a single triple
		// that connect_node refuses is passed over and the rest still apply.
		ERR_FAIL_COND_V(conns.size() % 3 != 0, false);
		if (conns.empty()) {
			return true;
		}
		// One index for the whole list: each connection's checks stay bounded.
		FeedIndex index(nodes);
		// connect_node finds this pointer set and keeps the index current from one triple to the
		// next. It is cleared below because index ends with this block.
		feed_index = &index;
		for (int i = 0; i < conns.size(); i += 3) {
			connect_node(conns[i], conns[i + 1], conns[i + 2]);
		}
		feed_index = nullptr;
		return true;
	}
	return false;
}

bool AnimationNodeBlendTree::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name.begins_with("nodes/")) {
		const Map<StringName, Entry>::Element *e = nodes.find(name.field_at_char('/', 1));
		if (!e) {
			return false;
		}
		const String what = name.field_at_char('/', 2);
		if (what == "node") {
			r_ret = e->get().node;
			return true;
		}
		if (what == "position") {
			r_ret = e->get().position;
			return true;
		}
		return false;
	}
	if (name == "node_connections") {
		Array conns;
		for (const Map<StringName, Entry>::Element *e = nodes.front(); e; e = e->next()) {
			const Vector<StringName> &slots = e->get().connections;
			for (int i = 0; i < slots.size(); i++) {
				// Empty slots are left out, so the slot number has to be stored: "walk" in slot 0
				// of "output" gives "output", 0, "walk".
				if (slots[i] == StringName()) {
					continue;
				}
				conns.push_back(String(e->key()));
				conns.push_back(i);
				conns.push_back(String(slots[i]));
			}
		}
		r_ret = conns;
		return true;
	}
	return false;
}

// The order is the one _set needs: a node before its position, and the connections after all
// nodes. The output node lists only a position, as the constructor creates the node itself.
void AnimationNodeBlendTree::_get_property_list(List<PropertyInfo> *p_list) const {
	Vector<StringName> names;
	for (const Map<StringName, Entry>::Element *e = nodes.front(); e; e = e->next()) {
		names.push_back(e->key());
	}
	names.sort_custom<StringName::AlphabeticalLess>();
	for (int i = 0; i < names.size(); i++) {
		const String prefix = "nodes/" + String(names[i]);
		if (names[i] != SceneStringNames::get_singleton()->output) {
			p_list->push_back(PropertyInfo(Variant::OBJECT, prefix + "/node", PROPERTY_HINT_RESOURCE_TYPE, "AnimationNode",
					PROPERTY_USAGE_NOEDITOR));
		}
		p_list->push_back(PropertyInfo(Variant::VECTOR2, prefix + "/position", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
	}
	p_list->push_back(PropertyInfo(Variant::ARRAY, "node_connections", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
}

void AnimationNodeBlendTree::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("add_node", &AnimationNodeBlendTree::add_node, Vector2());
	ClassDB::bind_method("get_node", &AnimationNodeBlendTree::get_node);
	ClassDB::bind_method("remove_node", &AnimationNodeBlendTree::remove_node);
	ClassDB::bind_method("rename_node", &AnimationNodeBlendTree::rename_node);
	ClassDB::bind_method("has_node", &AnimationNodeBlendTree::has_node);
	ClassDB::bind_method("connect_node", &AnimationNodeBlendTree::connect_node);
	ClassDB::bind_method("disconnect_node", &AnimationNodeBlendTree::disconnect_node);
	ClassDB::bind_method("set_node_position", &AnimationNodeBlendTree::set_node_position);
	ClassDB::bind_method("get_node_position", &AnimationNodeBlendTree::get_node_position);
	ClassDB::bind_method("set_graph_offset", &AnimationNodeBlendTree::set_graph_offset);
	ClassDB::bind_method("get_graph_offset", &AnimationNodeBlendTree::get_graph_offset);
	// The signal connections refer to these two by string, so the names bound here must match the
	// ones used in connect and disconnect.
	ClassDB::bind_method("_tree_changed", &AnimationNodeBlendTree::_tree_changed);
	ClassDB::bind_method("_node_changed", &AnimationNodeBlendTree::_node_changed);

	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "graph_offset", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
			"set_graph_offset", "get_graph_offset");

	ClassDB::bind_integer_constant(cls, StringName(), "CONNECTION_OK", CONNECTION_OK);
	ClassDB::bind_integer_constant(cls, StringName(), "CONNECTION_ERROR_NO_INPUT", CONNECTION_ERROR_NO_INPUT);
	ClassDB::bind_integer_constant(cls, StringName(), "CONNECTION_ERROR_NO_INPUT_INDEX", CONNECTION_ERROR_NO_INPUT_INDEX);
	ClassDB::bind_integer_constant(cls, StringName(), "CONNECTION_ERROR_NO_OUTPUT", CONNECTION_ERROR_NO_OUTPUT);
	ClassDB::bind_integer_constant(cls, StringName(), "CONNECTION_ERROR_SAME_NODE", CONNECTION_ERROR_SAME_NODE);
	ClassDB::bind_integer_constant(cls, StringName(), "CONNECTION_ERROR_CONNECTION_EXISTS",
			CONNECTION_ERROR_CONNECTION_EXISTS);
}
