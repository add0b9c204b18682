// The class members that the start-up reference enters in its registry, as the generated
// tables of class_table_dump list them. Rows of a class are contiguous; a class names its
// first row and its count in each table. Texts are offsets into text, each ending in a
// zero byte.
#ifndef ZARVO_BENCH_CLASS_TABLE_H
#define ZARVO_BENCH_CLASS_TABLE_H

#include <cstdint>

namespace class_table {

struct Info {
	int type;
	uint32_t name;
	uint32_t class_name;
	int hint;
	uint32_t hint_string;
	uint32_t usage;
};

struct Method {
	uint32_t name;
	int argument_count;
	uint32_t flags;
	bool has_return;
	bool vararg;
	int first_default;
	int default_count;
};

// A default argument's value type, and its text for the text types.
struct Default {
	int type;
	uint32_t text;
};

// A property, group or category entry; has_accessor is false for groups and categories.
struct Property {
	Info info;
	bool has_accessor;
	uint32_t setter;
	uint32_t getter;
	int index;
};

struct Signal {
	uint32_t name;
	int first_argument;
	int argument_count;
};

// enum_name is empty for a constant outside every enum.
struct Constant {
	uint32_t enum_name;
	uint32_t name;
	int32_t value;
};

struct Class {
	uint32_t name;
	uint32_t parent;
	int first_method, method_count;
	int first_property, property_count;
	int first_signal, signal_count;
	int first_constant, constant_count;
};

extern const Method methods[];
extern const Default defaults[];
extern const Property properties[];
extern const Signal signals[];
extern const Info signal_arguments[];
extern const Constant constants[];
extern const Class classes[];
extern const char text[];
extern const int class_count;

inline const char *at(uint32_t p_offset) {
	return text + p_offset;
}

} // namespace class_table

#endif // ZARVO_BENCH_CLASS_TABLE_H
