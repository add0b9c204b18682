#ifndef ZARVO_CORE_BIND_TEST_SUPPORT_H
#define ZARVO_CORE_BIND_TEST_SUPPORT_H

// A registered class whose methods the script threads and the class registry are tried
// on: no argument, one, two, and a read-only property.

#include "core/class_db.h"
#include "core/reference.h"

class BindTarget : public Reference {
	ZARVO_CLASS(BindTarget, Reference);

protected:
	static void register_methods() {
		ClassDB::bind_method("none", &BindTarget::none);
		ClassDB::bind_method("twice", &BindTarget::twice);
		ClassDB::bind_method("sum", &BindTarget::sum);
		ClassDB::bind_method("get_level", &BindTarget::get_level);
		ClassDB::bind_method("set_level", &BindTarget::set_level);
		StringName cls = get_class_static();
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, "level"), "set_level", "get_level");
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, "read_only"), StringName(), "get_level");
		ClassDB::bind_integer_constant(cls, StringName(), "ANSWER", 42);
		ClassDB::add_signal(cls, MethodSignature("poked"));
	}

public:
	int level = 0;
	int none() { return 1; }
	int twice(int p_value) { return p_value * 2; }
	int sum(int p_a, int p_b) { return p_a + p_b; }
	int get_level() const { return level; }
	void set_level(int p_level) { level = p_level; }
};

#endif // ZARVO_CORE_BIND_TEST_SUPPORT_H
