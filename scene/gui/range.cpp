/*
 * Keeps a number within bounds and on a step grid, and tells listeners when it moves. The numbers
 * live in a Record that several ranges can own together, so a setter called on one changes them
 * for its co-owners too, while the rounded flag stays with each range. Setters write the record
 * first, then notify the owners inside the tree. Handlers may free ranges or change who shares the
 * record, so code that runs after a notification finds objects again by instance ID. The last
 * owner to leave frees the record.
 */
#include "scene/gui/range.h"

#include <cmath>

#include "core/class_db.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/scene_string_names.h"

namespace {

// Base-2 logarithms the way ratios are mapped, so that ranges agree to the last bit.
constexpr double LN2 = 0.6931471805599453;

double log2_of(double p_x) {
	return std::log(p_x) / LN2;
}

// Half away from zero, as std::round, without the library call: below 2^52 the whole part
// comes from an integer conversion and the rest, exact, tells which way to go; from 2^52 on
// every double is whole. The sign is kept, also for a result of zero.
double round_half_away(double p_x) {
	// Negated so that a NaN, for which "<" is false, also returns here and stays away from the
	// integer conversion, which is undefined for it.
	if (!(std::fabs(p_x) < 4503599627370496.0)) {
		return p_x;
	}
	double whole = double(int64_t(p_x));
	// For -2.5 the whole part is -2 and the rest 0.5, so the result is -3; for -0.3 the whole part
	// is 0, which copysign turns into -0.0.
	if (std::fabs(p_x - whole) >= 0.5) {
		whole += std::copysign(1.0, p_x);
	}
	return std::copysign(whole, p_x);
}

} // namespace

Size2 Range::icon_size(const Ref<Texture> &p_icon) {
	return p_icon.is_valid() ? p_icon->get_size() : Size2();
}

Size2 Range::style_minimum(const Ref<StyleBox> &p_style) {
	return p_style.is_valid() ? p_style->get_minimum_size() : Size2();
}

Size2 Range::style_center(const Ref<StyleBox> &p_style) {
	return p_style.is_valid() ? p_style->get_center_size() : Size2();
}

float Range::style_margin(const Ref<StyleBox> &p_style, Margin p_margin) {
	return p_style.is_valid() ? p_style->get_margin(p_margin) : 0.0f;
}

Range::Range() :
		value_changed_name("value_changed") {
	record = new_object<Record>();
	record->owners.push_back(this);
}

Range::~Range() {
	_detach();
}

void Range::_attach(Record *p_record) {
	// Without this return, a sole owner would free the very record it is about to join. In the
	// other case p_record must have another owner keeping it alive.
	if (record == p_record) {
		return;
	}
	_detach();
	record = p_record;
	record->owners.push_back(this);
}

// Leaves record null, so a range that lives on must get a new record at once, as in _attach and
// unshare.
void Range::_detach() {
	if (!record) {
		return;
	}
	const int64_t at = record->owners.find(this);
	if (at >= 0) {
		record->owners.remove(uint32_t(at));
	}
	if (record->owners.size() == 0) {
		free_object(record);
	}
	record = nullptr;
}

// With several owners the walk goes over a snapshot of instance IDs, since p_what may free owners
// or, through unshare, the record itself. A range that joins during the walk is not told; one that
// leaves is still told while it lives in the tree.
template <class F>
void Range::_for_each_owner_in_tree(F p_what) {
	const uint32_t count = record->owners.size();
	if (count == 1) {
		// The range alone: nothing has run yet that could have freed it.
		Range *r = record->owners[0];
		if (r->is_inside_tree()) {
			p_what(r);
		}
		return;
	}
	// Ranges outside the tree are told nothing: most often there is no one to tell.
	bool any = false;
	for (uint32_t i = 0; i < count && !any; i++) {
		any = record->owners[i]->is_inside_tree();
	}
	if (!any) {
		return;
	}
	ObjectID ids_local[8];
	LocalArray<ObjectID> ids_wide;
	ObjectID *ids = ids_local;
	if (count > 8) {
		ids_wide.resize(count);
		ids = ids_wide.ptr();
	}
	for (uint32_t i = 0; i < count; i++) {
		ids[i] = record->owners[i]->get_instance_id();
	}
	for (uint32_t i = 0; i < count; i++) {
		Range *r = Object::cast_to<Range>(ObjectDB::get_instance(ids[i]));
		if (r && r->is_inside_tree()) {
			p_what(r);
		}
	}
}

// Handlers may free the range they are told about: each step runs only while it lives.
void Range::_value_changed_notify(double p_value) {
	const ObjectID self = get_instance_id();
	const uint64_t destroyed = destroyed_on_thread();
	value_changed_hook(p_value);
	if (!_still_alive(self, destroyed)) {
		return;
	}
	emit_signal(value_changed_name, p_value);
	if (_still_alive(self, destroyed)) {
		update();
	}
}

void Range::notify_changed() {
	const ObjectID self = get_instance_id();
	const uint64_t destroyed = destroyed_on_thread();
	emit_signal(SceneStringNames::get_singleton()->changed, static_cast<const Variant **>(nullptr), 0);
	if (_still_alive(self, destroyed)) {
		update();
	}
}

// The order decides what wins: step, then whole numbers, then the bounds, with min last. With min
// 0, max 10, page 0 and step 3, 10.6 snaps to 12 and is cut to 10, off the grid. Steps count from
// zero here, not from min.
void Range::set_value(double p_value) {
	ERR_FAIL_COND_MSG(!std::isfinite(p_value), "A range value must be a finite number.");
	double v = p_value;
	if (record->step > 0) {
		v = round_half_away(v / record->step) * record->step;
	}
	if (rounded) {
		v = round_half_away(v);
	}
	if (!record->allow_greater && v > record->max - record->page) {
		v = record->max - record->page;
	}
	if (!record->allow_lesser && v < record->min) {
		v = record->min;
	}
	// A bound far out (or a step far below the value) can carry the snap past the
	// largest double: nothing that is not a number is ever stored.
	ERR_FAIL_COND_MSG(!std::isfinite(v), "A range value must be a finite number.");
	// An unchanged value sends no signal, so handlers that set each other's ranges stop once the
	// values settle.
	if (v == record->value) {
		return;
	}
	record->value = v;
	_broadcast_value(v);
}

void Range::_broadcast_value(double p_value) {
	_for_each_owner_in_tree([p_value](Range *r) { r->_value_changed_notify(p_value); });
}

// The bound is stored first, then the current value goes through set_value again to fit it: with
// page 0, lowering max to 50 takes a value of 80 to 50. Owners hear value_changed before changed,
// and changed is sent even if the value stayed. Handlers of the first may free this range, hence
// the check between them.
#define RANGE_BOUND_SETTER(m_name, m_field)                                                             \
	void Range::m_name(double p_value) {                                                                \
		ERR_FAIL_COND_MSG(!std::isfinite(p_value), "A range bound must be a finite number.");         \
		record->m_field = p_value;                                                                      \
		const ObjectID self = get_instance_id();                                                        \
		const uint64_t destroyed = destroyed_on_thread();                                               \
		set_value(record->value);                                                                       \
		if (_still_alive(self, destroyed)) {                                                            \
			_for_each_owner_in_tree([](Range *r) { r->notify_changed(); });                             \
		}                                                                                               \
	}

RANGE_BOUND_SETTER(set_min, min)
RANGE_BOUND_SETTER(set_max, max)
RANGE_BOUND_SETTER(set_page, page)

#undef RANGE_BOUND_SETTER

void Range::set_step(double p_step) {
	ERR_FAIL_COND_MSG(!std::isfinite(p_step), "A range step must be a finite number.");
	// The current value is not snapped again here; the new grid applies from the next set_value
	// on. A step of zero or less turns snapping off.
	record->step = p_step;
	_for_each_owner_in_tree([](Range *r) { r->notify_changed(); });
}

double Range::get_as_ratio() const {
	const double min = record->min;
	const double max = record->max;
	// A span too small to divide by counts as full. The threshold grows with max: at 1000 it is
	// 0.01, so a range from 999.995 to 1000 yields 1.0.
	if (max == min || std::fabs(max - min) < MAX(0.00001, 0.00001 * std::fabs(max))) {
		return 1.0;
	}
	const double clamped = record->value < min ? min : MIN(record->value, max);
	double r;
	if (record->exp_edit && min >= 0) {
		// The logarithm of zero is minus infinity, so a min of 0 starts the scale at 0 instead.
		// From 1 to 1024, a value of 32 gives 5 / 10 = 0.5.
		const double lo = min == 0 ? 0.0 : log2_of(min);
		const double hi = log2_of(max);
		const float v = float(clamped);
		r = (double(logf(v)) / LN2 - lo) / (hi - lo);
	} else {
		const double v = double(float(clamped));
		r = (v - min) / (max - min);
	}
	// Going through float can overshoot: 0.1 as a float lies slightly above the double 0.1, so
	// from 0 to 0.1 the full value would pass 1.
	return CLAMP(r, 0.0, 1.0);
}

void Range::set_as_ratio(double p_ratio) {
	ERR_FAIL_COND_MSG(!std::isfinite(p_ratio), "A range ratio must be a finite number.");
	const double min = record->min;
	const double max = record->max;
	double v;
	if (record->exp_edit && min >= 0) {
		const double lo = min == 0 ? 0.0 : log2_of(min);
		const double hi = log2_of(max);
		v = std::pow(2.0, lo + (hi - lo) * p_ratio);
	} else {
		v = (max - min) * p_ratio;
		if (record->step > 0) {
			// This grid starts at min; set_value snaps once more on its own.
			v = round_half_away(v / record->step) * record->step + min;
		} else {
			v = v + min;
		}
	}
	// Ratios outside 0 to 1 are held to the bounds even where allow_greater or allow_lesser is
	// set: 1.5 on 0 to 100 gives 100.
	v = v < min ? min : MIN(v, max);
	set_value(v);
}

void Range::share(Range *p_range) {
	ERR_FAIL_NULL(p_range);
	// p_range gives up its own record for this one. Only p_range is told, as the numbers of the
	// other owners stay the same, and it is told even outside the tree. Its ID is looked up again
	// because a changed handler may free it.
	p_range->_attach(record);
	const ObjectID other = p_range->get_instance_id();
	p_range->notify_changed();
	if (Range *r = Object::cast_to<Range>(ObjectDB::get_instance(other))) {
		r->_value_changed_notify(r->get_value());
	}
}

void Range::_share_bind(Node *p_range) {
	Range *r = Object::cast_to<Range>(p_range);
	ERR_FAIL_COND(!r);
	share(r);
}

void Range::unshare() {
	Record *copy = new_object<Record>();
	// Copied before _detach, which frees the old record if this was its only owner. The numbers
	// stay the same, so no signal is sent.
	copy->value = record->value;
	copy->min = record->min;
	copy->max = record->max;
	copy->step = record->step;
	copy->page = record->page;
	copy->exp_edit = record->exp_edit;
	copy->allow_greater = record->allow_greater;
	copy->allow_lesser = record->allow_lesser;
	_detach();
	record = copy;
	record->owners.push_back(this);
}

String Range::get_configuration_warning() const {
	String warning = Control::get_configuration_warning();
	if (record->exp_edit && record->min <= 0 && !warning.empty()) {
		warning += "\n\n";
	}
	return warning;
}

void Range::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_value", &Range::get_value);
	ClassDB::bind_method("get_min", &Range::get_min);
	ClassDB::bind_method("get_max", &Range::get_max);
	ClassDB::bind_method("get_step", &Range::get_step);
	ClassDB::bind_method("get_page", &Range::get_page);
	ClassDB::bind_method("get_as_ratio", &Range::get_as_ratio);
	ClassDB::bind_method("set_value", &Range::set_value);
	ClassDB::bind_method("set_min", &Range::set_min);
	ClassDB::bind_method("set_max", &Range::set_max);
	ClassDB::bind_method("set_step", &Range::set_step);
	ClassDB::bind_method("set_page", &Range::set_page);
	ClassDB::bind_method("set_as_ratio", &Range::set_as_ratio);
	ClassDB::bind_method("set_use_rounded_values", &Range::set_use_rounded_values);
	ClassDB::bind_method("is_using_rounded_values", &Range::is_using_rounded_values);
	ClassDB::bind_method("set_exp_ratio", &Range::set_exp_ratio);
	ClassDB::bind_method("is_ratio_exp", &Range::is_ratio_exp);
	ClassDB::bind_method("set_allow_greater", &Range::set_allow_greater);
	ClassDB::bind_method("is_greater_allowed", &Range::is_greater_allowed);
	ClassDB::bind_method("set_allow_lesser", &Range::set_allow_lesser);
	ClassDB::bind_method("is_lesser_allowed", &Range::is_lesser_allowed);
	ClassDB::bind_method("share", &Range::_share_bind);
	ClassDB::bind_method("unshare", &Range::unshare);

	// The arguments match the emissions: value_changed carries the value, changed carries nothing.
	ClassDB::add_signal(cls, MethodSignature("value_changed", PropertyInfo(Variant::REAL, "value")));
	ClassDB::add_signal(cls, MethodSignature("changed"));

	// The bounds come before the value, so that a loaded value is snapped and clamped
	// against the bounds it was saved with.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "min_value"), "set_min", "get_min");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "max_value"), "set_max", "get_max");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "step"), "set_step", "get_step");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "page"), "set_page", "get_page");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "value"), "set_value", "get_value");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "ratio", PROPERTY_HINT_RANGE, "0,1,0.01", 0), "set_as_ratio",
			"get_as_ratio");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "exp_edit"), "set_exp_ratio", "is_ratio_exp");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "rounded"), "set_use_rounded_values", "is_using_rounded_values");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "allow_greater"), "set_allow_greater", "is_greater_allowed");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "allow_lesser"), "set_allow_lesser", "is_lesser_allowed");
}
