/*
 * Exercises an undo/redo history by driving one UndoRedo object and observing it from outside. The
 * fixture creates that object through the class registry and pairs it with a SignalTarget, whose
 * property value and call trace show which operations ran and in what order. Each test opens an
 * action, adds do and undo operations, commits it, and then walks, merges, discards or clears the
 * history. Versions, signal counts, captured reports and ObjectDB lookups by id supply the other
 * evidence. The later tests cover who frees referenced objects and what happens when an operation
 * or a destructor calls back into the history.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/undo_redo.h"
#include "tests/core/test_object_classes.h"
#include "tests/core/test_signals_classes.h"
#include "tests/test_utils.h"

namespace {

// Counts "version_changed" emissions.
class VersionWatcher : public Object {
	ZARVO_CLASS(VersionWatcher, Object);

protected:
	static void register_methods() {
		// Bound as a vararg method, so on_changed receives the raw argument array and must fill in
		// the call result itself.
		ClassDB::bind_vararg_method<VersionWatcher>("on_changed", &VersionWatcher::on_changed, MethodSignature("on_changed"));
	}

public:
	int count = 0;
	Variant on_changed(const Variant **, int, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		count++;
		return Variant();
	}
};

// Runs a callback from its destructor: a target whose freeing reaches back into the
// history that frees it.
class DeleteHook : public Object {
	ZARVO_CLASS(DeleteHook, Object);

public:
	std::function<void()> on_delete;
	~DeleteHook() override {
		// Hooks that no test gives a callback keep an empty function. Calling an empty
		// std::function throws, and an exception leaving a destructor ends the process.
		if (on_delete) {
			on_delete();
		}
	}
};

// Registered once before the first test; the object model's environment releases the
// whole registry after the last.
class UndoRedoEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<UndoRedo>();
		ClassDB::register_class<VersionWatcher>();
		ClassDB::register_class<DeleteHook>();
	}
};

// The namespace-scope initializer runs before main, which puts the registration ahead of
// RUN_ALL_TESTS as gtest requires. gtest takes ownership of the environment, so nothing here
// deletes it.
const ::testing::Environment *const undo_redo_environment =
		::testing::AddGlobalTestEnvironment(new UndoRedoEnvironment);

class UndoRedoTest : public ::testing::Test {
protected:
	UndoRedo *ur = nullptr;
	SignalTarget *target = nullptr;

	void SetUp() override {
		signal_trace().clear();
		// Created by name, so this depends on the environment having registered the class.
		ur = Object::cast_to<UndoRedo>(ClassDB::instance("UndoRedo"));
		ASSERT_NE(ur, nullptr);
		target = new_object<SignalTarget>();
		target->post_initialize();
		target->name = "t";
	}
	void TearDown() override {
		// Tests that destroy the history themselves set ur to null, which keeps it from being
		// freed twice. The history goes before the target its operations refer to.
		if (ur) {
			free_object(ur);
		}
		free_object(target);
		// The ownership check is static, shared by all UndoRedo objects, so one left installed
		// would affect later tests. It is reset after the history is gone, so that last cleanup
		// still runs under the test's own check.
		UndoRedo::set_ownership_check(nullptr);
		// Swapping with an empty temporary gives back the trace's storage as well; clear() would
		// keep the capacity.
		std::vector<std::string>().swap(signal_trace());
	}

	// One action that sets the target's value from p_from to p_to.
	void set_value_action(const String &p_name, int p_from, int p_to, UndoRedo::MergeMode p_mode = UndoRedo::MERGE_DISABLE) {
		// The target is never assigned directly: the commit runs the do side. With 0 and 5, the
		// value becomes 5 on commit and returns to 0 on undo.
		ur->create_action(p_name, p_mode);
		ur->add_do_property(target, "value", p_to);
		ur->add_undo_property(target, "value", p_from);
		ur->commit_action();
	}

	// Scripts reach the adders through the class registry.
	Variant script_call(const char *p_method, const std::vector<Variant> &p_args, Variant::CallError &r_error) {
		// The pointers refer to elements of p_args, so they are valid only while the caller's
		// vector lives, which covers this call.
		std::vector<const Variant *> ptrs;
		for (const Variant &v : p_args) {
			ptrs.push_back(&v);
		}
		return ur->call(p_method, ptrs.data(), int(ptrs.size()), r_error);
	}
};

} // namespace

TEST_F(UndoRedoTest, UndoRedoNewObjectState) {
	EXPECT_EQ(ur->get_version(), 1u);
	EXPECT_FALSE(ur->has_undo());
	EXPECT_FALSE(ur->has_redo());
	EXPECT_FALSE(ur->is_commiting_action());
	EXPECT_EQ(ur->get_current_action_name(), String());
	EXPECT_EQ(ur->get_class(), "UndoRedo");
	EXPECT_EQ(ur->get_saved_class(), "UndoRedo");
	EXPECT_TRUE(ur->is_class("Object"));
	List<PropertyInfo> props;
	ur->get_property_list(&props);
	bool category = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		category = category || (E->get().name == "UndoRedo" && (E->get().usage & PROPERTY_USAGE_CATEGORY));
	}
	EXPECT_TRUE(category);

	// Starts false so that only a successful lookup can make the later check pass.
	bool ok = false;
	EXPECT_EQ(ClassDB::get_integer_constant("UndoRedo", "MERGE_DISABLE", &ok), 0);
	EXPECT_EQ(ClassDB::get_integer_constant("UndoRedo", "MERGE_ENDS"), 1);
	EXPECT_EQ(ClassDB::get_integer_constant("UndoRedo", "MERGE_ALL"), 2);
	EXPECT_TRUE(ok);
	EXPECT_TRUE(ClassDB::has_signal("UndoRedo", "version_changed"));
	const char *methods[] = { "create_action", "commit_action", "is_commiting_action", "add_do_method",
		"add_undo_method", "add_do_property", "add_undo_property", "add_do_reference", "add_undo_reference",
		"clear_history", "get_current_action_name", "has_undo", "has_redo", "get_version", "redo", "undo" };
	for (const char *m : methods) {
		EXPECT_TRUE(ClassDB::has_method("UndoRedo", m)) << m;
	}
}

TEST_F(UndoRedoTest, UndoRedoCommitUndoRedoWalkTheHistory) {
	VersionWatcher *watcher = new_object<VersionWatcher>();
	watcher->post_initialize();
	ASSERT_EQ(ur->connect("version_changed", watcher, "on_changed"), OK);

	set_value_action("first", 0, 5);
	EXPECT_EQ(target->value, 5);
	EXPECT_EQ(ur->get_version(), 2u);
	EXPECT_EQ(watcher->count, 1);
	EXPECT_EQ(ur->get_current_action_name(), "first");
	set_value_action("second", 5, 9);
	EXPECT_EQ(ur->get_version(), 3u);

	EXPECT_TRUE(ur->undo());
	EXPECT_EQ(target->value, 5);
	EXPECT_EQ(ur->get_current_action_name(), "first");
	EXPECT_TRUE(ur->has_redo());
	EXPECT_TRUE(ur->undo());
	EXPECT_EQ(target->value, 0);
	// The version follows the position in the history: two commits raise it from 1 to 3, and two
	// undos bring it back to 1. It is therefore not a count of changes.
	EXPECT_EQ(ur->get_version(), 1u);
	const int before = watcher->count;
	EXPECT_FALSE(ur->undo()); // nothing done: no signal
	EXPECT_EQ(watcher->count, before);

	EXPECT_TRUE(ur->redo());
	EXPECT_TRUE(ur->redo());
	EXPECT_EQ(target->value, 9);
	EXPECT_FALSE(ur->redo()); // end of the history
	// Two commits, two undos and two redos give six signals. The refused undo and redo add none.
	EXPECT_EQ(watcher->count, 6);

	// The history outlives this watcher and signals again when TearDown destroys it, so the
	// connection has to go first.
	ur->disconnect("version_changed", watcher, "on_changed");
	free_object(watcher);
}

TEST_F(UndoRedoTest, UndoRedoOperationsRunInTheOrderAdded) {
	ur->create_action("calls");
	ur->add_do_method(target, "hit", 1, 2);
	ur->add_do_method(target, "hit2", "a");
	ur->add_undo_method(target, "hit", 3);
	ur->add_undo_method(target, "hit2", 4);
	ur->commit_action();
	ur->undo();
	// Undo operations are not reversed.
	EXPECT_EQ(signal_trace(), (std::vector<std::string>{ "t hit 1 2", "t hit2 a", "t hit 3", "t hit2 4" }));
}

TEST_F(UndoRedoTest, UndoRedoNilCutsArgumentsAndFailedCallsAreReported) {
	ur->create_action("calls");
	// The nil ends the argument list, so hit receives only 1 and the 3 after it is lost.
	ur->add_do_method(target, "hit", 1, Variant(), 3);
	ur->add_do_method(target, "no_such_method");
	ur->add_do_method(target, "hit2");
	ReportCapture capture;
	ur->commit_action();
	EXPECT_EQ(signal_trace(), (std::vector<std::string>{ "t hit 1", "t hit2" }));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "_process_operation_list");
	// rfind with start position 0 is a prefix test, leaving the rest of the error text free to
	// vary.
	EXPECT_EQ(capture.last().condition.rfind("Error calling method from signal 'no_such_method': ", 0), 0u)
			<< capture.last().condition;
}

TEST_F(UndoRedoTest, UndoRedoFreedTargetsAreSkipped) {
	SignalTarget *other = new_object<SignalTarget>();
	other->post_initialize();
	other->name = "o";
	ur->create_action("two");
	ur->add_do_method(other, "hit");
	ur->add_do_method(target, "hit");
	ur->add_undo_method(other, "hit");
	ur->commit_action();
	free_object(other);
	ReportCapture capture;
	// The only undo operation belongs to the freed object, so nothing runs, yet the step still
	// succeeds and moves the history. The redo then skips that object's call and runs the
	// target's, which gives the second "t hit".
	EXPECT_TRUE(ur->undo());
	EXPECT_TRUE(ur->redo());
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(signal_trace(), (std::vector<std::string>{ "o hit", "t hit", "t hit" }));
}

TEST_F(UndoRedoTest, UndoRedoMisuseIsReportedAndChangesNothing) {
	ReportCapture capture;
	struct Case {
		std::function<void()> call;
		const char *function;
		const char *condition;
	};
	// These calls are made with no action open. The null reference breaks two rules at once, and
	// the expected condition shows that the object is checked before the action level.
	const std::vector<Case> cases = {
		{ [&] { ur->add_do_property(target, "value", 1); }, "add_do_property", "Condition \"action_level <= 0\" is true." },
		{ [&] { ur->add_undo_method(target, "hit"); }, "add_undo_method", "Condition \"action_level <= 0\" is true." },
		{ [&] { ur->add_do_reference(nullptr); }, "add_do_reference", "Condition \"p_object == nullptr\" is true." },
		{ [&] { ur->commit_action(); }, "commit_action", "Condition \"action_level <= 0\" is true." },
	};
	for (const Case &c : cases) {
		const size_t before = capture.count();
		c.call();
		// Asserting exactly one new report keeps the checks below from reading one left by an
		// earlier case.
		ASSERT_EQ(capture.count(), before + 1) << c.function;
		EXPECT_EQ(capture.last().function, c.function);
		EXPECT_EQ(capture.last().condition, c.condition);
	}

	ur->create_action("open");
	// The reverse situation: an action is open, so stepping through, clearing or naming the
	// history is refused.
	const std::vector<Case> building = {
		{ [&] { EXPECT_FALSE(ur->undo()); }, "undo", "Condition \"action_level > 0\" is true. Returned: false" },
		{ [&] { EXPECT_FALSE(ur->redo()); }, "redo", "Condition \"action_level > 0\" is true. Returned: false" },
		{ [&] { ur->clear_history(); }, "clear_history", "Condition \"action_level > 0\" is true." },
		{ [&] { EXPECT_EQ(ur->get_current_action_name(), String()); }, "get_current_action_name",
				"Condition \"action_level > 0\" is true. Returned: \"\"" },
		{ [&] { ur->add_undo_property(nullptr, "value", 1); }, "add_undo_property", "Condition \"p_object == nullptr\" is true." },
	};
	for (const Case &c : building) {
		const size_t before = capture.count();
		c.call();
		ASSERT_EQ(capture.count(), before + 1) << c.function;
		EXPECT_EQ(capture.last().function, c.function);
		EXPECT_EQ(capture.last().condition, c.condition);
	}
	// The open action survived the refused calls and still commits. Though empty, it counts as an
	// entry and raises the version to 2.
	ur->commit_action();
	EXPECT_EQ(ur->get_version(), 2u);
	EXPECT_EQ(target->value, 0);
}

TEST_F(UndoRedoTest, UndoRedoNestedBlocksPerformOnceAtTheOuterCommit) {
	ur->create_action("outer");
	ur->add_do_method(target, "hit", 1);
	// The inner call only deepens the open action: its name and merge mode have no effect, as the
	// final name "outer" shows. Each create needs its own commit.
	ur->create_action("inner", UndoRedo::MERGE_ALL);
	ur->add_do_method(target, "hit", 2);
	ur->commit_action();
	EXPECT_TRUE(signal_trace().empty());
	ur->commit_action();
	EXPECT_EQ(signal_trace(), (std::vector<std::string>{ "t hit 1", "t hit 2" }));
	EXPECT_EQ(ur->get_current_action_name(), "outer");
	EXPECT_EQ(ur->get_version(), 2u);
}

TEST_F(UndoRedoTest, UndoRedoMergeEndsKeepsFirstUndoAndLastDo) {
	set_value_action("drag", 0, 1, UndoRedo::MERGE_ENDS);
	set_value_action("drag", 1, 2, UndoRedo::MERGE_ENDS);
	set_value_action("drag", 2, 3, UndoRedo::MERGE_ENDS);
	EXPECT_EQ(target->value, 3);
	// Three commits share one entry, so the version rises only once, from 1 to 2. The entry keeps
	// the first undo value, 0, and the last do value, 3, so a single undo skips 2 and 1.
	EXPECT_EQ(ur->get_version(), 2u);
	EXPECT_TRUE(ur->undo());
	EXPECT_EQ(target->value, 0);
	EXPECT_FALSE(ur->has_undo());
	EXPECT_TRUE(ur->redo());
	EXPECT_EQ(target->value, 3);
}

TEST_F(UndoRedoTest, UndoRedoMergeAllRunsEveryDoAgain) {
	ur->create_action("m", UndoRedo::MERGE_ALL);
	ur->add_do_method(target, "hit", 1);
	ur->commit_action();
	ur->create_action("m", UndoRedo::MERGE_ALL);
	ur->add_do_method(target, "hit", 2);
	ur->commit_action();
	// The second commit runs the whole merged do list, not just what it added: first 1, then 1 and
	// 2. Do methods with lasting side effects therefore repeat under MERGE_ALL.
	EXPECT_EQ(signal_trace(), (std::vector<std::string>{ "t hit 1", "t hit 1", "t hit 2" }));
	EXPECT_EQ(ur->get_version(), 2u);
}

TEST_F(UndoRedoTest, UndoRedoNoMergeGivesTwoEntries) {
	// Another name, merging off, and the same name after the window closes.
	set_value_action("a", 0, 1, UndoRedo::MERGE_ENDS);
	set_value_action("b", 1, 2, UndoRedo::MERGE_ENDS);
	set_value_action("b", 2, 3, UndoRedo::MERGE_DISABLE);
	EXPECT_EQ(ur->get_version(), 4u);
	// Waits 850 ms so that the next action, which matches in name and allows merging, is kept
	// apart by time alone.
	OS::get_singleton()->delay_usec(850 * 1000);
	set_value_action("b", 3, 4, UndoRedo::MERGE_ENDS);
	EXPECT_EQ(ur->get_version(), 5u);
	for (int expected : { 3, 2, 1, 0 }) {
		ASSERT_TRUE(ur->undo());
		EXPECT_EQ(target->value, expected);
	}
}

TEST_F(UndoRedoTest, UndoRedoClearHistory) {
	VersionWatcher *watcher = new_object<VersionWatcher>();
	watcher->post_initialize();
	ASSERT_EQ(ur->connect("version_changed", watcher, "on_changed"), OK);
	set_value_action("a", 0, 1);
	set_value_action("b", 1, 2);
	ur->undo();
	watcher->count = 0;

	ur->clear_history(false);
	EXPECT_EQ(watcher->count, 0);
	EXPECT_FALSE(ur->has_undo());
	EXPECT_FALSE(ur->has_redo());
	const uint64_t version = ur->get_version();

	set_value_action("c", 1, 3);
	ur->clear_history();
	// Measured from the version after the silent clear: committing "c" adds one and the signalling
	// clear adds another. Clearing moves the version forward and does not reset it to 1.
	EXPECT_EQ(ur->get_version(), version + 2);
	EXPECT_EQ(watcher->count, 2);
	EXPECT_FALSE(ur->undo());

	// The destructor clears once more and says so.
	free_object(ur);
	// Keeps TearDown from freeing it again. The watcher is freed after the history because it must
	// still be there for the destructor's signal.
	ur = nullptr;
	EXPECT_EQ(watcher->count, 3);
	free_object(watcher);
}

TEST_F(UndoRedoTest, UndoRedoCountedTargetsLiveWithTheHistory) {
	ObjectID id = 0;
	{
		Ref<TestRef> counted;
		counted.create_new();
		id = counted->get_instance_id();
		ur->create_action("keep");
		ur->add_do_reference(counted.ptr());
		ur->commit_action();
	}
	// The local Ref is gone, so the history's own reference is what keeps the object alive. It
	// also lasts through the undo below, since a redo could still need the object.
	EXPECT_NE(ObjectDB::get_instance(id), nullptr);
	ur->undo();
	ur->create_action("replace"); // discards the undone action: its Ref goes
	ur->commit_action();
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

TEST_F(UndoRedoTest, UndoRedoDiscardedSidesFreeTheirPlainTargets) {
	// Do side: freed when the undone action is discarded by a new one.
	Object *created = new_object<Object>();
	created->post_initialize();
	// The id is saved while the object lives, so its fate can be checked later without touching a
	// pointer that may dangle.
	const ObjectID created_id = created->get_instance_id();
	ur->create_action("create");
	ur->add_do_reference(created);
	ur->commit_action();
	ur->undo();
	ur->create_action("other");
	ur->commit_action();
	EXPECT_EQ(ObjectDB::get_instance(created_id), nullptr);

	// Undo side: freed when its done action leaves the history.
	Object *removed = new_object<Object>();
	removed->post_initialize();
	const ObjectID removed_id = removed->get_instance_id();
	ur->create_action("remove");
	ur->add_undo_reference(removed);
	ur->commit_action();
	ur->clear_history();
	EXPECT_EQ(ObjectDB::get_instance(removed_id), nullptr);
}

namespace {
// set_ownership_check is given a plain function, which cannot capture test locals, so the id it
// compares against lives at namespace scope.
ObjectID owned_object_id = 0;
bool owned_by_test(Object *p_object) {
	return p_object->get_instance_id() == owned_object_id;
}
} // namespace

TEST_F(UndoRedoTest, UndoRedoOwnedTargetsAreNeverFreed) {
	Object *owned = new_object<Object>();
	owned->post_initialize();
	owned_object_id = owned->get_instance_id();
	UndoRedo::set_ownership_check(&owned_by_test);

	// A do-side target still owned when its undone action is discarded, through every
	// road that deletes reference targets: discarding, a merge that keeps the ends, and
	// clearing the history from the front.
	ReportCapture capture;
	ur->create_action("add");
	ur->add_do_reference(owned);
	ur->commit_action();
	ur->undo();
	ur->create_action("other");
	ur->commit_action();
	EXPECT_EQ(ObjectDB::get_instance(owned_object_id), owned);

	ur->create_action("drag", UndoRedo::MERGE_ENDS);
	ur->add_do_reference(owned);
	ur->commit_action();
	// Merging by ends replaces the first action's do side, dropping its reference to the owned
	// object. That is the second of the three times the check steps in.
	ur->create_action("drag", UndoRedo::MERGE_ENDS);
	ur->commit_action();
	EXPECT_EQ(ObjectDB::get_instance(owned_object_id), owned);

	ur->create_action("remove");
	ur->add_undo_reference(owned);
	ur->commit_action();
	ur->clear_history();
	EXPECT_EQ(ObjectDB::get_instance(owned_object_id), owned);
	// One warning for each deletion held back: the discard, the merge and the clear.
	EXPECT_EQ(capture.count(), 3u);
	EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);

	// Once its owner lets go, the history frees it.
	owned_object_id = 0;
	// With the stored id at 0 the check no longer matches this object, so its id is taken from the
	// object itself for the final lookup.
	const ObjectID id = owned->get_instance_id();
	ur->create_action("add");
	ur->add_do_reference(owned);
	ur->commit_action();
	ur->undo();
	ur->clear_history();
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

TEST_F(UndoRedoTest, UndoRedoScriptMethodAdders) {
	Variant::CallError ce;
	ur->create_action("script");
	script_call("add_do_method", { Variant(target) }, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);
	script_call("add_do_method", { Variant(1), Variant("hit") }, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_ARGUMENT);
	// For an invalid argument, detail is the zero-based position: 0 is the object and 1 the method
	// name.
	EXPECT_EQ(ce.detail, 0);
	EXPECT_EQ(ce.expected_type, Variant::OBJECT);
	script_call("add_undo_method", { Variant(target), Variant(5) }, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_ARGUMENT);
	EXPECT_EQ(ce.detail, 1);
	EXPECT_EQ(ce.expected_type, Variant::STRING);

	// Values beyond the fifth are dropped.
	script_call("add_do_method", { Variant(target), Variant("hit"), 1, 2, 3, 4, 5, 6, 7 }, ce);
	// Seven values follow the method name, so 6 and 7 are lost without an error.
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	script_call("add_undo_method", { Variant(target), Variant("hit2"), 8 }, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	script_call("add_do_property", { Variant(target), Variant("value"), 7 }, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	script_call("commit_action", {}, ce);
	EXPECT_EQ(signal_trace(), (std::vector<std::string>{ "t hit 1 2 3 4 5" }));
	EXPECT_EQ(target->value, 7);
	// The refused calls above left nothing in the action, and everything accepted went into one
	// entry, hence version 2.
	EXPECT_EQ(uint64_t(script_call("get_version", {}, ce)), 2u);
	EXPECT_TRUE(bool(script_call("undo", {}, ce)));
	EXPECT_EQ(signal_trace().back(), "t hit2 8");
}

TEST_F(UndoRedoTest, UndoRedoMethodThatClearsTheHistoryMidCommit) {
	// A do method that empties the history must not pull the list out from under the
	// commit that runs it.
	target->on_hit = [this] { ur->clear_history(false); };
	// The callback fires inside the commit, at the first hit. The clear takes effect, leaving
	// nothing to undo, and yet the second hit still has to run.
	ur->create_action("self");
	ur->add_do_method(target, "hit", 1);
	ur->add_do_method(target, "hit", 2);
	ur->commit_action();
	EXPECT_EQ(signal_trace(), (std::vector<std::string>{ "t hit 1", "t hit 2" }));
	EXPECT_FALSE(ur->has_undo());
	// The callback captures the fixture and uses ur, so it is dropped before teardown starts
	// freeing things.
	target->on_hit = nullptr;
}

TEST_F(UndoRedoTest, UndoRedoNeverFreesItselfMidCall) {
	// Each case makes the history reach itself while it walks its own actions; it must end
	// without touching freed memory, and "survives" tells whether the UndoRedo is still
	// alive after it.
	struct Case {
		const char *name;
		std::function<void(UndoRedo *, DeleteHook *)> run;
		bool survives;
		// The one report the case gives, or null; and whether the history ends empty.
		const char *report;
		// Checked only for cases that survive; in the others the false is just a filler.
		bool emptied;
	};
	const Case cases[] = {
		{ "undo reference to itself",
				[](UndoRedo *u, DeleteHook *) {
					u->create_action("a");
					u->add_undo_reference(u);
					// The refused reference leaves the action open and empty, so the commit and
					// the clear go through with nothing to free.
					u->commit_action();
					u->clear_history();
				},
				true, "An UndoRedo cannot hold a reference to itself.", true },
		{ "do reference to itself",
				[](UndoRedo *u, DeleteHook *) {
					u->create_action("a");
					u->add_do_reference(u);
					u->commit_action();
					u->undo();
					u->create_action("b");
					u->commit_action();
					u->clear_history();
				},
				true, "An UndoRedo cannot hold a reference to itself.", true },
		{ "do method frees it",
				[](UndoRedo *u, DeleteHook *) {
					u->create_action("a");
					u->add_do_method(u, "free");
					u->commit_action();
				},
				false, nullptr, false },
		{ "undo method frees it",
				[](UndoRedo *u, DeleteHook *) {
					u->create_action("a");
					u->add_undo_method(u, "free");
					u->commit_action();
					u->undo();
				},
				false, nullptr, false },
		{ "a freed target frees it",
				[](UndoRedo *u, DeleteHook *p_hook) {
					// Clearing deletes the hook, whose destructor then frees the UndoRedo while
					// its clear_history is still on the stack.
					p_hook->on_delete = [u] { free_object(u); };
					u->create_action("a");
					u->add_undo_reference(p_hook);
					u->commit_action();
					u->clear_history();
				},
				false, nullptr, false },
		{ "a freed target clears it",
				[](UndoRedo *u, DeleteHook *p_hook) {
					p_hook->on_delete = [u] { u->clear_history(); };
					u->create_action("a");
					u->add_undo_reference(p_hook);
					u->commit_action();
					// The second entry matters: the nested clear, started while "a" is being
					// removed, can take "b" away from under the outer walk.
					u->create_action("b");
					u->commit_action();
					u->clear_history();
				},
				true, nullptr, true },
		{ "a discarded target clears it",
				[](UndoRedo *u, DeleteHook *p_hook) {
					p_hook->on_delete = [u] { u->clear_history(); };
					u->create_action("a");
					u->add_do_reference(p_hook);
					u->commit_action();
					u->undo();
					u->create_action("b");
					u->commit_action();
				},
				// The target goes once the new action is open, which a clear may not cut.
				true, "Condition \"action_level > 0\" is true.", false },
	};
	for (const Case &c : cases) {
		// A surviving UndoRedo is carried into the next case, so its history must be empty by
		// then. Only the last case leaves an entry behind.
		if (!ur) {
			ur = Object::cast_to<UndoRedo>(ClassDB::instance("UndoRedo"));
		}
		// Ids are taken before the run, because either pointer may dangle afterwards.
		const ObjectID ur_id = ur->get_instance_id();
		DeleteHook *hook = new_object<DeleteHook>();
		hook->post_initialize();
		const ObjectID hook_id = hook->get_instance_id();
		ReportCapture capture;
		c.run(ur, hook);
		EXPECT_EQ(ObjectDB::get_instance(ur_id) != nullptr, c.survives) << c.name;
		EXPECT_EQ(capture.count(), c.report ? 1u : 0u) << c.name;
		if (c.report && capture.count()) {
			// The expected text may sit in either field: refused preconditions show in the
			// condition, while the self-reference text is a message. Joining them lets one search
			// serve both.
			const std::string text = capture.last().condition + " " + capture.last().message;
			EXPECT_NE(text.find(c.report), std::string::npos) << c.name << ": " << text;
		}
		if (c.survives) {
			EXPECT_EQ(ur->has_undo() || ur->has_redo(), !c.emptied) << c.name;
			EXPECT_FALSE(ur->is_commiting_action()) << c.name;
		} else {
			// Makes the next round create a new object and stops TearDown from freeing a dead one.
			ur = nullptr;
		}
		// Cases that never hand the hook to the history leave it alive. It has no callback there,
		// so freeing it does not reach the history.
		if (Object *left = ObjectDB::get_instance(hook_id)) {
			free_object(left);
		}
	}
}
