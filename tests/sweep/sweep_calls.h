#ifndef ZARVO_TESTS_SWEEP_SWEEP_CALLS_H
#define ZARVO_TESTS_SWEEP_SWEEP_CALLS_H

// Calls every method of an object the way a careless or hostile script would: each
// argument position gets the same value, or a row of values gives each its own, and a
// position that refuses its value because it wants an object gets one that fits (chosen
// by the method's name), the object itself or null.
// The engine must answer every such call with its error report or a result: never a
// crash, a hang or undefined behaviour. Shared by the method sweep and its fuzz target.

#include <cstdint>
#include <vector>

#include "core/object.h"
#include "core/object_id.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "core/variant.h"

namespace sweep {

struct SweepValue {
	String label;
	Variant value;
};

// The default value of every kind but objects, then the hostile values: extreme and
// invalid numbers, empty and very long texts, paths that climb out of their folder, NaN
// and huge vectors, null and freed objects and a handle whose record was freed.
// Built after setup: the dangling handle comes from the visual server. The climbing
// paths start at p_path_base, a folder given with its final "/" (else at the working
// folder); only the first call's base counts.
const std::vector<SweepValue> &sweep_values(const String &p_path_base = String());

// A list of arguments with a value of its own at each position: position k gets
// values[k % values.size()]. One value at every position cannot show a fault that needs
// two positions to differ (a huge count beside a negative one, a NaN beside an infinity),
// so the rows rotate short cycles, forwards and backwards: extreme ints, reals of every
// kind, and values of mixed kinds. A row of one value is the same value
// at every position.
struct SweepRow {
	String label;
	std::vector<Variant> values;

	std::vector<Variant> arguments(int p_positions) const;
};
const std::vector<SweepRow> &sweep_rows();

// True for the calls that end or block the process on purpose, or reach outside the
// machine: the sweep leaves them out.
bool is_skipped(const Object *p_object, const StringName &p_method);

// The methods of the object's class, in the registry's order, each with the number of
// argument positions to fill; names the sweep leaves out are dropped already.
struct SweptMethod {
	StringName name;
	int positions = 0;
};
std::vector<SweptMethod> swept_methods(const Object *p_object);

// Where the object positions take their object from.
enum ObjectFill {
	FILL_FITTING, // a new object of a class named by the method, or a plain one
	FILL_NULL,
	FILL_SELF,
};

class Caller {
	struct Spare {
		StringName class_name;
		ObjectID id;
		Variant holder; // keeps a counted object alive
	};
	std::vector<Spare> spares;
	// Class names in lower case, for matching the words of a method's name.
	Vector<StringName> classes;
	Vector<String> lower_names;

	// The fitting classes of the last method asked about.
	StringName fitting_method;
	Vector<StringName> fitting;

	Object *spare_of(const StringName &p_class);
	const Vector<StringName> &fitting_classes(const StringName &p_method);

public:
	uint64_t calls = 0;

	Caller();
	~Caller();

	// Calls p_method of p_object with p_value at every position; returns true when the
	// call reached the method (whatever it answered), false when no argument list was
	// accepted. p_positions: how many positions to fill. When r_object_positions is
	// given, it gets whether any position asked for an object.
	bool call(Object *p_object, const StringName &p_method, int p_positions, const Variant &p_value,
			ObjectFill p_fill = FILL_FITTING, bool *r_object_positions = nullptr);
	// The same with a value of its own at each position; refused positions are refilled
	// in r_args.
	bool call(Object *p_object, const StringName &p_method, std::vector<Variant> &r_args,
			ObjectFill p_fill = FILL_FITTING, bool *r_object_positions = nullptr);

	// Frees the spare objects that are still alive and have no owner.
	void release_spares();
};

// The text written out before a call, for a crash or a hang to name it: into the file
// SWEEP_CALL_FILE names, when it is set.
void set_current_call(const String &p_target, const String &p_method, const String &p_value);
const char *current_call();

} // namespace sweep

#endif // ZARVO_TESTS_SWEEP_SWEEP_CALLS_H
