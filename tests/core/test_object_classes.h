#ifndef ZARVO_TEST_OBJECT_CLASSES_H
#define ZARVO_TEST_OBJECT_CLASSES_H

// Small classes registered with ClassDB for the object model's tests, and a script
// instance the tests steer. Everything the registry keeps is registered once before the
// first test and torn down after the last, so no test owns registry storage. Their
// member names stay clear of the core name table's ("position", "size", ...): a test
// that rebuilds the name table would otherwise see the registry's copies as leaks.

#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/math/vector2.h"
#include "core/object.h"
#include "core/reference.h"
#include "core/script_language.h"
#include "tests/test_utils.h"

// What the hooks and methods of the test classes did, in order.
std::vector<std::string> &object_trace();
void clear_object_trace();

class TestRef : public Reference {
	ZARVO_CLASS(TestRef, Reference);

public:
	int tag = 0;
	inline static int created = 0;
	TestRef() { created++; }
};

class TestOtherRef : public Reference {
	ZARVO_CLASS(TestOtherRef, Reference);
};

class TestBase : public Object {
	ZARVO_CLASS(TestBase, Object);

	int value = 3;
	int items[4] = { 0, 0, 0, 0 };
	String label = "untranslated";

protected:
	static void register_methods();
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);

public:
	bool keep_alive_once = false;
	// When set, this level's destructor adds the class name the object answers with.
	std::vector<std::string> *names_at_destruction = nullptr;
	~TestBase() override;

	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }
	int add(int p_a, int p_b) { return p_a + p_b * 10; }
	void set_item(int p_index, int p_value) { items[p_index & 3] = p_value; }
	int get_item(int p_index) const { return items[p_index & 3]; }
	void set_label(const String &p_label) { label = p_label; }
	String get_label() const { return label; }
	String shared_method() { return "native"; }
	void record(int p_a) { object_trace().push_back("record " + std::to_string(p_a)); }
	String describe() { return "base"; }
};

class TestDerived : public TestBase {
	ZARVO_CLASS(TestDerived, TestBase);

	Object *last_object = nullptr;
	Vector2 position;

protected:
	static void register_methods();
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);

public:
	int object_calls = 0;

	// Takes an object that must be a TestBase or null.
	void take_base(TestBase *p_object) {
		object_calls++;
		last_object = p_object;
	}
	int take_ref(const Ref<TestRef> &p_ref) {
		object_calls++;
		return p_ref.is_valid() ? p_ref->tag : -1;
	}
	Object *get_last_object() const { return last_object; }
	void take_two_for_test(TestDerived *p_first, TestBase *p_second) {
		object_calls++;
		last_object = p_second ? p_second : p_first;
	}
	// Engine enums through a binder: what arrives is handed back as it was received.
	int take_error_for_test(Error p_error) {
		object_calls++;
		return int(p_error);
	}
	Error echo_error_for_test(Error p_error) const { return p_error; }
	String describe() { return "derived"; }
	Ref<TestRef> make_ref(int p_tag) {
		Ref<TestRef> r;
		r.create_new();
		r->tag = p_tag;
		return r;
	}
	void set_position(const Vector2 &p_position) { position = p_position; }
	Vector2 get_position() const { return position; }
	void validate_property(PropertyInfo &p_property) const override {
		if (p_property.name == "spot") {
			p_property.hint_string = "validated";
		}
	}
	int64_t sum13(int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8, int p9, int p10, int p11, int p12,
			int p13) {
		return int64_t(p1) + p2 + p3 + p4 + p5 + p6 + p7 + p8 + p9 + p10 + p11 + p12 + p13;
	}
	String pick(int p_a, const String &p_b, double p_c) const { return p_b + ":" + String::from_int64(p_a) + ":" + String::num(p_c); }
	Variant echo_args(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		return p_argcount > 0 ? *p_args[p_argcount - 1] : Variant(p_argcount);
	}
};

// No hooks and no register_methods of its own: every level is inherited.
class TestLeaf : public TestDerived {
	ZARVO_CLASS(TestLeaf, TestDerived);
};

// Never registered: binding its methods must fail.
class TestUnregistered : public Object {
	ZARVO_CLASS(TestUnregistered, Object);

public:
	int get_item(int p_index) const { return p_index; }
	Variant call_me(const Variant **, int, Variant::CallError &) { return Variant(); }
};

class TestAbstract : public Object {
	ZARVO_CLASS(TestAbstract, Object);
};

class TestDisabled : public Object {
	ZARVO_CLASS(TestDisabled, Object);
};

class TestCustom : public Object {
	ZARVO_CLASS(TestCustom, Object);

public:
	inline static Object *(*create_hook)() = nullptr;
};

class TestScript : public Script {
	ZARVO_CLASS(TestScript, Script);

public:
	bool instanceable = true;
	bool can_instance() const override { return instanceable; }
	ScriptInstance *instance_create(Object *p_this) override;
};

// A script instance with one variable ("script_var"), one method ("shared_method", also
// a native method of TestBase) and a trace of what it was asked.
class TestScriptInstance : public ScriptInstance {
public:
	Object *owner = nullptr;
	RefPtr script_ref;
	Variant script_var = 11;
	bool answer_to_string = false;

	bool set(const StringName &p_name, const Variant &p_value) override;
	bool get(const StringName &p_name, Variant &r_ret) const override;
	void get_property_list(List<PropertyInfo> *p_properties) const override;
	bool has_method(const StringName &p_method) const override;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	void call_all_levels(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void call_all_levels_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void notification(int p_notification) override;
	String to_string(bool *r_valid) override;
	RefPtr get_script() const override { return script_ref; }
};

// What registering the fixtures reported, for the tests that check those reports.
struct RegistrationReports {
	std::vector<ReportCapture::Report> duplicate_class;
	std::vector<ReportCapture::Report> missing_parent;
	std::vector<ReportCapture::Report> duplicate_method;
	std::vector<ReportCapture::Report> duplicate_constant;
	std::vector<ReportCapture::Report> flags_on_ancestor;
	std::vector<ReportCapture::Report> unknown_class_members;
	std::vector<std::string> registration_order;
	MethodBind *duplicate_bind_result = reinterpret_cast<MethodBind *>(1);
};
const RegistrationReports &registration_reports();

#endif // ZARVO_TEST_OBJECT_CLASSES_H
