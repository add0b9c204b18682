#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/os/memory.h"
#include "core/reference.h"
#include "modules/zvscript/zvscript.h"
#include "tests/core/os/temp_dir.h"
#include "tests/modules/zvscript/zvscript_test_environment.h"
#include "tests/test_utils.h"

// The script resource with live instances, and script files read from disk.

namespace {

class ZVScriptResourceTest : public ::testing::Test {
protected:
	void SetUp() override { ZVScriptTestEnvironment::ensure(); }
};

String text(const char *p_text) {
	return String::utf8(p_text);
}

} // namespace

TEST_F(ZVScriptResourceTest, ReloadWithLiveInstancesKeepsValuesByName) {
	Ref<ZVScript> script;
	script.create_new();
	script->set_source_code(text("extends Reference\nvar a = 1\nvar b = 2\n"));
	ASSERT_EQ(script->reload(), OK);
	Ref<Reference> owner;
	owner.create_new();
	owner->set_script(RefPtr::share(script.ptr()));
	ASSERT_NE(owner->get_script_instance(), nullptr);
	EXPECT_TRUE(script->instance_has(owner.ptr()));
	owner->set("b", 20);

	// A new member before the others: without keeping state the reload is refused.
	script->set_source_code(text("extends Reference\nvar z = 9\nvar a = 1\nvar b = 2\n"));
	{
		ReportCapture capture;
		EXPECT_EQ(script->reload(false), ERR_ALREADY_IN_USE);
		EXPECT_TRUE(capture.has_condition("Condition \"!p_keep_state && has_instances\" is true. Returned: ERR_ALREADY_IN_USE"));
	}
	EXPECT_EQ(owner->get("z"), Variant());
	// Keeping state, the live instance gets a slot for every member and keeps its values.
	EXPECT_EQ(script->reload(true), OK);
	EXPECT_EQ(owner->get("b"), Variant(20));
	EXPECT_EQ(owner->get("a"), Variant(1));
	owner->set("z", 5);
	EXPECT_EQ(owner->get("z"), Variant(5));

	owner->set_script(RefPtr());
	EXPECT_FALSE(script->instance_has(owner.ptr()));
}

TEST_F(ZVScriptResourceTest, FilesWithABomBadTextOrNoBytes) {
	TempDir dir;
	dir.write("bom.zv", "\xEF\xBB\xBF" "extends Reference\nfunc f():\n\treturn 7\n");
	dir.write("bad.zv", "extends Reference\nvar s = \"\xC3\x28\"\n");
	dir.write("empty.zv", "");
	ResourceFormatLoaderZVScript loader;
	{
		Error err = FAILED;
		Ref<ZVScript> s = Ref<ZVScript>::from_variant(Variant(loader.load(String::utf8((dir / "bom.zv").c_str()), "res://bom.zv", &err)));
		ASSERT_TRUE(s.is_valid());
		EXPECT_EQ(err, OK);
		EXPECT_TRUE(s->is_valid());
		EXPECT_TRUE(s->has_method(StringName("f")));
	}
	{
		ReportCapture capture;
		Error err = OK;
		Ref<Resource> res = loader.load(String::utf8((dir / "bad.zv").c_str()), "res://bad.zv", &err);
		EXPECT_TRUE(res.is_null());
		EXPECT_NE(err, OK);
		EXPECT_GE(capture.count(), 1u);
	}
	{
		ReportCapture capture;
		Error err = FAILED;
		Ref<ZVScript> s = Ref<ZVScript>::from_variant(Variant(loader.load(String::utf8((dir / "empty.zv").c_str()), "res://empty.zv", &err)));
		// An empty file is a script with no code: it loads and compiles to an empty class.
		ASSERT_TRUE(s.is_valid());
		EXPECT_EQ(err, OK);
	}
}

TEST_F(ZVScriptResourceTest, ACallSiteFollowsItsReceiversClassAndReloads) {
	// One call site, o.g(), sees receivers of two classes in turn, a class reloaded under
	// its live instance, a class that loses the method, and an object without a script.
	auto compiled = [](const char *p_source) {
		Ref<ZVScript> s;
		s.create_new();
		s->set_source_code(text(p_source));
		EXPECT_EQ(s->reload(), OK) << p_source;
		return s;
	};
	auto scripted = [](const Ref<ZVScript> &p_script) {
		Ref<Reference> r;
		r.create_new();
		r->set_script(RefPtr::share(p_script.ptr()));
		return r;
	};
	Ref<ZVScript> caller = compiled("extends Reference\nfunc f(o):\n\treturn o.g()\n");
	Ref<ZVScript> a = compiled("extends Reference\nfunc g():\n\treturn 1\n");
	Ref<ZVScript> b = compiled("extends Reference\nfunc g():\n\treturn 2\n");
	Ref<Reference> c_obj = scripted(caller);
	Ref<Reference> a_obj = scripted(a);
	Ref<Reference> b_obj = scripted(b);
	Ref<Reference> plain;
	plain.create_new();
	auto call_f = [&](const Ref<Reference> &p_receiver) {
		Variant arg = p_receiver;
		const Variant *args[1] = { &arg };
		Variant::CallError err;
		return c_obj->call("f", args, 1, err);
	};

	EXPECT_EQ(call_f(a_obj), Variant(1));
	EXPECT_EQ(call_f(b_obj), Variant(2));
	EXPECT_EQ(call_f(a_obj), Variant(1));
	a->set_source_code(text("extends Reference\nfunc g():\n\treturn 10\n"));
	ASSERT_EQ(a->reload(true), OK);
	EXPECT_EQ(call_f(a_obj), Variant(10));
	EXPECT_EQ(call_f(b_obj), Variant(2));
	b->set_source_code(text("extends Reference\nfunc h():\n\treturn 3\n"));
	ASSERT_EQ(b->reload(true), OK);
	{
		ReportCapture capture;
		EXPECT_EQ(call_f(b_obj), Variant());
		EXPECT_TRUE(capture.has_condition("Invalid call. Nonexistent function 'g'."));
		EXPECT_EQ(call_f(plain), Variant());
		EXPECT_EQ(capture.count(), 2u);
	}
	EXPECT_EQ(call_f(a_obj), Variant(10));

	a_obj->set_script(RefPtr());
	b_obj->set_script(RefPtr());
	c_obj->set_script(RefPtr());
}

TEST_F(ZVScriptResourceTest, LiveInstancesAreKnownUntilFreedAndAFailedInitLeavesNone) {
	Ref<ZVScript> script;
	script.create_new();
	script->set_source_code(text("extends Reference\nvar v\nfunc _init(p):\n\tv = p\n"));
	ASSERT_EQ(script->reload(), OK);
	const Variant one(1);
	const Variant *args[1] = { &one };
	Variant::CallError err;
	Variant a = script->call(StringName("new"), args, 1, err);
	Variant b = script->call(StringName("new"), args, 1, err);
	ASSERT_EQ(err.error, Variant::CallError::CALL_OK);
	Object *a_obj = a.get_validated_object();
	Object *b_obj = b.get_validated_object();
	ASSERT_NE(a_obj, nullptr);
	EXPECT_TRUE(script->instance_has(a_obj));
	EXPECT_TRUE(script->instance_has(b_obj));
	{
		// Too few arguments: the instance made for the call goes again, and only the failed
		// call is reported.
		ReportCapture capture;
		Variant failed = script->call(StringName("new"), nullptr, 0, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);
		EXPECT_EQ(failed, Variant());
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_TRUE(capture.has_condition("Condition \"r_error.error != Variant::CallError::CALL_OK\" is true. Returned: nullptr"));
	}
	a = Variant();
	EXPECT_TRUE(script->instance_has(b_obj));
	// A reload refuses to drop state while one lives, and allows it once none does.
	{
		ReportCapture capture;
		EXPECT_EQ(script->reload(false), ERR_ALREADY_IN_USE);
	}
	b = Variant();
	EXPECT_EQ(script->reload(false), OK);
}

// A script lives while any of its instances does, whoever else lets go of it first, and
// goes once the last one has: for instances made by new() (which share their owner's
// block) and for a script set on an existing object. Every count an instance takes is
// given back, and a failed new() takes none.
TEST_F(ZVScriptResourceTest, InstancesKeepTheirScriptAliveAndGiveItBack) {
	for (int made_by_new = 0; made_by_new < 2; made_by_new++) {
		SCOPED_TRACE(made_by_new);
		const uint64_t blocks = Memory::get_live_blocks();
		Ref<ZVScript> script;
		script.create_new();
		script->set_source_code(text("extends Reference\nvar v = 3\nfunc _init(p = 1):\n\tv = p\nfunc twice():\n\treturn v * 2\n"));
		ASSERT_EQ(script->reload(), OK);
		const ObjectID script_id = script->get_instance_id();
		const uint32_t alone = script->get_reference_count();

		auto make = [&]() {
			const Variant four(4);
			const Variant *args[1] = { &four };
			Variant::CallError err;
			if (made_by_new) {
				Variant made = script->call(StringName("new"), args, 1, err);
				EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
				return made;
			}
			Ref<Reference> owner;
			owner.create_new();
			owner->set_script(RefPtr::share(script.ptr()));
			owner->set("v", 4);
			return Variant(owner);
		};
		Variant a = make();
		Variant b = make();
		Object *a_obj = a.get_validated_object();
		Object *b_obj = b.get_validated_object();
		ASSERT_NE(a_obj, nullptr);
		ASSERT_NE(b_obj, nullptr);
		EXPECT_GT(script->get_reference_count(), alone);
		EXPECT_EQ(a_obj->get_script(), RefPtr::share(script.ptr()));
		EXPECT_TRUE(script->instance_has(a_obj));
		const uint32_t with_two = script->get_reference_count();
		{
			ReportCapture capture;
			const Variant four(4);
			const Variant *args[2] = { &four, &four };
			Variant::CallError err;
			EXPECT_EQ(script->call(StringName("new"), args, 2, err), Variant());
			EXPECT_EQ(err.error, Variant::CallError::CALL_TOO_MANY_ARGUMENTS);
		}
		EXPECT_EQ(script->get_reference_count(), with_two);
		a = Variant();
		b = Variant();
		EXPECT_EQ(script->get_reference_count(), alone);

		// Now only the instances hold the script.
		a = make();
		b = make();
		a_obj = a.get_validated_object();
		b_obj = b.get_validated_object();
		script.unref();
		ASSERT_NE(ObjectDB::get_instance(script_id), nullptr);
		Variant::CallError err;
		EXPECT_EQ(a_obj->call(StringName("twice"), nullptr, 0, err), Variant(8));
		a = Variant();
		ASSERT_NE(ObjectDB::get_instance(script_id), nullptr);
		EXPECT_EQ(b_obj->call(StringName("twice"), nullptr, 0, err), Variant(8));
		b = Variant();
		EXPECT_EQ(ObjectDB::get_instance(script_id), nullptr);
		// Nothing of the script, its instances or their owners is left.
		EXPECT_EQ(Memory::get_live_blocks(), blocks);
	}
}

// Instances of one class made and freed on two threads at once: each thread's instances
// come and go in order, and the class's count and list of live instances end as they began.
TEST_F(ZVScriptResourceTest, InstancesMadeAndFreedOnTwoThreadsAtOnce) {
	const uint64_t blocks = Memory::get_live_blocks();
	{
		Ref<ZVScript> script;
		script.create_new();
		script->set_source_code(text("extends Reference\nvar v\nfunc _init(p):\n\tv = p\nfunc get_v():\n\treturn v\n"));
		ASSERT_EQ(script->reload(), OK);
		const uint32_t alone = script->get_reference_count();
		std::atomic<int> wrong{ 0 };
		auto churn = [&](int p_base) {
			Variant prev;
			for (int i = 0; i < 2000; i++) {
				const Variant arg(p_base + i);
				const Variant *args[1] = { &arg };
				Variant::CallError err;
				Variant made = script->call(StringName("new"), args, 1, err);
				Object *o = made.get_validated_object();
				if (!o || err.error != Variant::CallError::CALL_OK || !script->instance_has(o) ||
						o->call(StringName("get_v"), nullptr, 0, err) != arg) {
					wrong++;
				}
				if (o && prev.get_type() == Variant::OBJECT && prev.get_validated_object()->get_instance_id() >= o->get_instance_id()) {
					wrong++;
				}
				prev = made;
			}
		};
		std::thread other(churn, 100000);
		churn(0);
		other.join();
		EXPECT_EQ(wrong.load(), 0);
		EXPECT_EQ(script->get_reference_count(), alone);
		EXPECT_EQ(script->reload(false), OK); // no instance is left
	}
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
}
