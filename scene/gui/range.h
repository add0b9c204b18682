#ifndef ZARVO_RANGE_H
#define ZARVO_RANGE_H

// A control holding one number between a minimum and a maximum, snapped to a step and
// kept below max - page. The numbers live in a record that several ranges may share:
// a change made through any of them is seen by all, and each one inside the tree emits
// its own signals and redraws. Scroll bars, sliders and progress bars build on it.

#include "core/local_vector.h"
#include "scene/gui/control.h"

class Range : public Control {
	ZARVO_CLASS(Range, Control);

	struct Record {
		double value = 0.0;
		double min = 0.0;
		double max = 100.0;
		double step = 1.0;
		double page = 0.0;
		bool exp_edit = false;
		bool allow_greater = false;
		bool allow_lesser = false;
		// Every range linked to the record, in the order they were linked.
		LocalArray<Range *> owners;
	};

	Record *record = nullptr;
	bool rounded = false;
	// Interned once, as "changed" is in the scene name table: a scroll bar laid out on
	// every edit emits both signals several times each time.
	StringName value_changed_name;

	void _attach(Record *p_record);
	void _detach();
	// Runs p_what on every owner inside the tree, in linking order. A handler may unlink
	// or free ranges: each is looked up again by its id before it is told.
	template <class F>
	void _for_each_owner_in_tree(F p_what);
	void _value_changed_notify(double p_value);
	// Whether the range p_self still lives after a call that began when p_destroyed objects
	// had been destroyed on this thread: only a call that freed something needs the lookup.
	// Static: it is asked after the range may be gone, when no member may be called on it.
	static bool _still_alive(ObjectID p_self, uint64_t p_destroyed) {
		return destroyed_on_thread() == p_destroyed || is_instance_alive(p_self);
	}
	// Out of line: the setters stay small enough to keep their numbers in registers.
	_NO_INLINE_ void _broadcast_value(double p_value);
	void _share_bind(Node *p_range);

protected:
	static void register_methods();

	// Sizes of theme items, (0, 0) for an item the theme lacks.
	static Size2 icon_size(const Ref<Texture> &p_icon);
	static Size2 style_minimum(const Ref<StyleBox> &p_style);
	static Size2 style_center(const Ref<StyleBox> &p_style);
	static float style_margin(const Ref<StyleBox> &p_style, Margin p_margin);

	// Called on each linked range inside the tree when the value changes.
	virtual void value_changed_hook(double p_value) { (void)p_value; }

public:
	double get_value() const { return record->value; }
	double get_min() const { return record->min; }
	double get_max() const { return record->max; }
	double get_step() const { return record->step; }
	double get_page() const { return record->page; }
	void set_value(double p_value);
	void set_min(double p_min);
	void set_max(double p_max);
	void set_step(double p_step);
	void set_page(double p_page);
	double get_as_ratio() const;
	void set_as_ratio(double p_ratio);

	void set_use_rounded_values(bool p_enable) { rounded = p_enable; }
	bool is_using_rounded_values() const { return rounded; }
	void set_exp_ratio(bool p_enable) { record->exp_edit = p_enable; }
	bool is_ratio_exp() const { return record->exp_edit; }
	void set_allow_greater(bool p_allow) { record->allow_greater = p_allow; }
	bool is_greater_allowed() const { return record->allow_greater; }
	void set_allow_lesser(bool p_allow) { record->allow_lesser = p_allow; }
	bool is_lesser_allowed() const { return record->allow_lesser; }

	// Links p_range to this range's record: it takes this range's numbers.
	void share(Range *p_range);
	// Gives this range a private copy of the numbers it shares.
	void unshare();
	// Emits "changed" and queues a redraw.
	void notify_changed();

	String get_configuration_warning() const override;

	Range();
	~Range() override;
};

#endif // ZARVO_RANGE_H
