#include <gtest/gtest.h>

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/message_queue.h"
#include "core/node_path.h"
#include "core/object.h"
#include "tests/core/test_object_classes.h"
#include "tests/core/test_signals_classes.h"
#include "tests/test_utils.h"

namespace {

// Calls through the registry, as a script does.
Variant script_call(Object *p_object, const char *p_method, std::initializer_list<Variant> p_args,
		Variant::CallError *r_error = nullptr) {
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args) {
		ptrs.push_back(&v);
	}
	Variant::CallError error;
	Variant result = p_object->call(StringName(p_method), ptrs.data(), int(ptrs.size()), error);
	if (r_error) {
		*r_error = error;
	}
	return result;
}

Array array_of(std::initializer_list<Variant> p_values) {
	Array a;
	for (const Variant &v : p_values) {
		a.push_back(v);
	}
	return a;
}

} // namespace

TEST(ObjectScriptInterface, RegistersConstantsSignalAndMethods) {
	const struct {
		const char *name;
		int value;
	} constants[] = {
		{ "NOTIFICATION_POSTINITIALIZE", 0 }, { "NOTIFICATION_PREDELETE", 1 }, { "CONNECT_DEFERRED", 1 },
		{ "CONNECT_PERSIST", 2 }, { "CONNECT_ONESHOT", 4 }, { "CONNECT_REFERENCE_COUNTED", 8 },
	};
	for (const auto &c : constants) {
		bool found = false;
		EXPECT_EQ(ClassDB::get_integer_constant("Object", c.name, &found), c.value) << c.name;
		EXPECT_TRUE(found) << c.name;
	}
	EXPECT_TRUE(ClassDB::has_signal("Object", "script_changed"));

	List<MethodSignature> methods;
	ClassDB::get_method_list("Object", &methods, true);
	EXPECT_EQ(methods.size(), 40);
	MethodBind *call = ClassDB::get_method("Object", "call");
	ASSERT_NE(call, nullptr);
	EXPECT_TRUE(call->is_vararg());
	MethodBind *connect = ClassDB::get_method("Object", "connect");
	ASSERT_NE(connect, nullptr);
	EXPECT_EQ(connect->get_default_argument_count(), 2);
	EXPECT_FALSE(ClassDB::has_method("Object", "free"));
}

TEST(ObjectScriptInterface, VirtualsAnswerForTheDerivedClass) {
	TestDerived *d = static_cast<TestDerived *>(ClassDB::instance("TestDerived"));
	EXPECT_TRUE(String(script_call(d, "get_class", {})) == "TestDerived");
	EXPECT_TRUE(bool(script_call(d, "is_class", { "TestBase" })));
	EXPECT_FALSE(bool(script_call(d, "is_class", { "Reference" })));
	EXPECT_EQ(uint64_t(script_call(d, "get_instance_id", {})), d->get_instance_id());
	free_object(d);
}

TEST(ObjectScriptInterface, PropertiesMetaAndIndexedPaths) {
	TestDerived *d = static_cast<TestDerived *>(ClassDB::instance("TestDerived"));
	script_call(d, "set", { "spot", Vector2(1, 2) });
	EXPECT_TRUE(script_call(d, "get", { "spot" }) == Variant(Vector2(1, 2)));
	script_call(d, "set_indexed", { NodePath("spot:x"), 5 });
	EXPECT_TRUE(script_call(d, "get", { "spot" }) == Variant(Vector2(5, 2)));
	EXPECT_TRUE(script_call(d, "get_indexed", { NodePath("spot:y") }) == Variant(2.0));

	script_call(d, "set_meta", { "b", 1 });
	script_call(d, "set_meta", { "a", 2 });
	EXPECT_TRUE(bool(script_call(d, "has_meta", { "a" })));
	const PoolStringArray names = script_call(d, "get_meta_list", {});
	ASSERT_EQ(names.size(), 2);
	EXPECT_TRUE(names[0] == "b" && names[1] == "a");
	script_call(d, "remove_meta", { "b" });
	EXPECT_FALSE(bool(script_call(d, "has_meta", { "b" })));

	const Array props = script_call(d, "get_property_list", {});
	List<PropertyInfo> native;
	d->get_property_list(&native);
	ASSERT_EQ(props.size(), native.size());
	Dictionary first = props[0];
	EXPECT_TRUE(String(first["name"]) == native.front()->get().name);

	// Does nothing at all, and says so by leaving the object as it was.
	Variant::CallError error;
	EXPECT_TRUE(script_call(d, "property_list_changed_notify", {}, &error).get_type() == Variant::NIL);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	free_object(d);
}

TEST(ObjectScriptInterface, VarargEmitAndCallCheckTheLeadingName) {
	Object *o = new_object<Object>();
	const struct {
		const char *method;
		std::vector<Variant> args;
		Variant::CallError::Error error;
		bool reported;
	} cases[] = {
		{ "emit_signal", {}, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, true },
		{ "emit_signal", { 5 }, Variant::CallError::CALL_INVALID_ARGUMENT, true },
		{ "call", {}, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, false },
		{ "call", { 5 }, Variant::CallError::CALL_INVALID_ARGUMENT, false },
		{ "call_deferred", {}, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, false },
		{ "call_deferred", { 5 }, Variant::CallError::CALL_INVALID_ARGUMENT, false },
	};
	for (const auto &c : cases) {
		ReportCapture capture;
		std::vector<const Variant *> ptrs;
		for (const Variant &v : c.args) {
			ptrs.push_back(&v);
		}
		Variant::CallError error;
		Variant result = o->call(StringName(c.method), ptrs.data(), int(ptrs.size()), error);
		EXPECT_TRUE(result.get_type() == Variant::NIL) << c.method;
		EXPECT_EQ(error.error, c.error) << c.method;
		if (c.error == Variant::CallError::CALL_INVALID_ARGUMENT) {
			EXPECT_EQ(error.detail, 0);
			EXPECT_EQ(error.expected_type, Variant::STRING);
		}
		EXPECT_EQ(capture.count() > 0, c.reported) << c.method;
		if (c.reported) {
			EXPECT_EQ(capture.last().function, "_emit_signal");
			EXPECT_EQ(capture.last().line, c.args.empty() ? 1139 : 1144);
			EXPECT_EQ(capture.last().condition, c.args.empty()
							? "Condition \"p_argcount < 1\" is true. Returned: Variant()"
							: "Condition \"p_args[0]->get_type() != Variant::STRING\" is true. Returned: Variant()");
		}
	}
	free_object(o);
}

TEST(ObjectScriptInterface, EmitCallAndDeferredCallReachTheTarget) {
	SignalEmitter *e = new_object<SignalEmitter>();
	SignalTarget *t = new_object<SignalTarget>();
	t->name = "t";
	signal_trace().clear();
	MessageQueue queue;

	script_call(e, "add_user_signal", { "ping" });
	Variant::CallError error;
	EXPECT_TRUE(Error(int(script_call(e, "connect", { "ping", t, "hit" }))) == OK);
	// Only the name: emitted with no values; a failing emit never reaches the caller.
	script_call(e, "emit_signal", { "ping" }, &error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	script_call(e, "emit_signal", { "ping", 7 });
	script_call(e, "emit_signal", { "no_such_signal" }, &error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(signal_trace(), (std::vector<std::string>{ "t hit", "t hit 7" }));

	EXPECT_EQ(int(script_call(t, "call", { "triple", 4 })), 12);
	script_call(t, "call_deferred", { "set_value", 9 }, &error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(t->value, 0);
	queue.flush();
	EXPECT_EQ(t->value, 9);

	EXPECT_TRUE(bool(script_call(e, "is_connected", { "ping", t, "hit" })));
	script_call(e, "disconnect", { "ping", t, "hit" });
	EXPECT_FALSE(bool(script_call(e, "is_connected", { "ping", t, "hit" })));
	free_object(e);
	free_object(t);
}

// A refused argument of the called method is described against the values given to "call",
// which start with the method name, so it is the one after the name that is named.
TEST(ObjectScriptInterface, CallNamesTheRefusedArgumentAmongItsOwnValues) {
	SignalEmitter *e = new_object<SignalEmitter>();
	const Variant call = "call";
	const Variant emit = "emit_signal";
	const Variant five = 5;
	const Variant list = Array();
	const struct {
		std::vector<const Variant *> args;
		int detail;
		const char *text;
	} cases[] = {
		// The method refuses its first value, which is the second given to "call".
		{ { &emit, &five }, 1, "Cannot convert argument 2 from int to String." },
		{ { &emit, &list }, 1, "Cannot convert argument 2 from Array to String." },
		// Each "call" counts its own leading name.
		{ { &call, &five }, 1, "Cannot convert argument 2 from int to String." },
		{ { &call, &emit, &list }, 2, "Cannot convert argument 3 from Array to String." },
		// "call" refusing its own first value keeps index 0.
		{ { &five }, 0, "Cannot convert argument 1 from int to String." },
	};
	for (const auto &c : cases) {
		Variant::CallError error;
		e->call("call", const_cast<const Variant **>(c.args.data()), int(c.args.size()), error);
		EXPECT_EQ(error.error, Variant::CallError::CALL_INVALID_ARGUMENT) << c.text;
		EXPECT_EQ(error.detail, c.detail) << c.text;
		const std::string text = Variant::describe_call_error(e, "call", const_cast<const Variant **>(c.args.data()),
				int(c.args.size()), error)
										 .utf8()
										 .get_data();
		EXPECT_NE(text.find(c.text), std::string::npos) << text;
	}
	free_object(e);
}

TEST(ObjectScriptInterface, CallFreeDeletesAnUncountedObject) {
	Object *o = new_object<Object>();
	const ObjectID id = o->get_instance_id();
	script_call(o, "call", { "free" });
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

TEST(ObjectScriptInterface, ConnectionListsAsDictionaries) {
	SignalEmitter *a = new_object<SignalEmitter>();
	SignalEmitter *b = new_object<SignalEmitter>();
	SignalTarget *t = new_object<SignalTarget>();
	script_call(a, "add_user_signal", { "s" });
	script_call(b, "add_user_signal", { "s" });
	EXPECT_TRUE(Array(script_call(a, "get_signal_connection_list", { "s" })).empty());

	script_call(b, "connect", { "s", t, "hit2" });
	script_call(a, "connect", { "s", t, "hit", array_of({ 1 }), Object::CONNECT_ONESHOT });
	const Array list = script_call(a, "get_signal_connection_list", { "s" });
	ASSERT_EQ(list.size(), 1);
	Dictionary c = list[0];
	EXPECT_TRUE(String(c["signal"]) == "s");
	EXPECT_TRUE(String(c["method"]) == "hit");
	EXPECT_EQ(static_cast<Object *>(c["source"]), static_cast<Object *>(a));
	EXPECT_EQ(static_cast<Object *>(c["target"]), static_cast<Object *>(t));
	EXPECT_TRUE(c["binds"] == Variant(array_of({ 1 })));
	EXPECT_EQ(int(c["flags"]), 4);
	List<Variant> keys;
	c.get_key_list(&keys);
	ASSERT_EQ(keys.size(), 6);
	EXPECT_TRUE(String(keys.front()->get()) == "signal");

	const Array incoming = script_call(t, "get_incoming_connections", {});
	ASSERT_EQ(incoming.size(), 2);
	Dictionary first = incoming[0];
	Dictionary second = incoming[1];
	EXPECT_EQ(static_cast<Object *>(first["source"]), static_cast<Object *>(b));
	EXPECT_TRUE(String(first["method_name"]) == "hit2");
	EXPECT_EQ(static_cast<Object *>(second["source"]), static_cast<Object *>(a));
	EXPECT_TRUE(String(second["signal_name"]) == "s");
	free_object(a);
	free_object(b);
	free_object(t);
}

TEST(ObjectScriptInterface, UserSignalFromDictionaries) {
	TestDerived *d = static_cast<TestDerived *>(ClassDB::instance("TestDerived"));
	Dictionary arg;
	arg["name"] = "amount";
	arg["type"] = int(Variant::INT);
	script_call(d, "add_user_signal", { "paid", array_of({ arg, 3 }) });
	EXPECT_TRUE(bool(script_call(d, "has_user_signal", { "paid" })));
	const Array signals = script_call(d, "get_signal_list", {});
	ASSERT_EQ(signals.size(), 4);
	const MethodSignature paid = MethodSignature::from_dict(signals[3]);
	EXPECT_TRUE(paid.name == "paid");
	ASSERT_EQ(paid.arguments.size(), 2);
	EXPECT_TRUE(paid.arguments[0].name == "amount");
	EXPECT_EQ(paid.arguments[0].type, Variant::INT);
	EXPECT_EQ(paid.arguments[0].usage, uint32_t(PROPERTY_USAGE_DEFAULT));
	EXPECT_EQ(paid.arguments[1].type, Variant::NIL);
	free_object(d);
}

TEST(ObjectScriptInterface, NotificationDefaultsAndFlags) {
	Object *o = new_object<Object>();
	script_call(o, "set_block_signals", { true });
	EXPECT_TRUE(bool(script_call(o, "is_blocking_signals", {})));
	script_call(o, "set_message_translation", { false });
	EXPECT_FALSE(bool(script_call(o, "can_translate_messages", {})));
	EXPECT_FALSE(bool(script_call(o, "is_queued_for_deletion", {})));
	Variant::CallError error;
	script_call(o, "notification", { 12345 }, &error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	EXPECT_TRUE(bool(script_call(o, "has_method", { "get_meta_list" })));
	EXPECT_TRUE(bool(script_call(o, "has_signal", { "script_changed" })));
	const Array methods = script_call(o, "get_method_list", {});
	EXPECT_EQ(methods.size(), 40);
	free_object(o);
}
